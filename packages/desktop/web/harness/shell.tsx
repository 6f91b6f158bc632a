// The session and toasts as the application root will show them: the sign-in screen without a session, and
// once signed in the toast host. Mounted by the harness page when its address asks for "?shell".

import * as api from '@versari/core/api/index.ts';
import { defaultSection } from '@versari/core/prefs/index.ts';
import type { GoalsPrefs } from '@versari/core/shell/goals/index.ts';
import { LoginScreen } from '@versari/core/shell/session/LoginScreen.tsx';
import type { UrlOpener, WaitOptions } from '@versari/core/shell/session/desktopOAuth.ts';
import { useAuth } from '@versari/core/shell/session/useAuth.ts';
import { notify, ToastHost, type NotificationPrefs } from '@versari/core/shell/toasts/index.ts';
import { createRoot } from 'react-dom/client';

/** What a test may set before the page loads, through an init script. */
export interface ShellConfig {
  notifications?: Partial<NotificationPrefs>;
  goals?: Partial<GoalsPrefs>;
  oauthWait?: WaitOptions;
  /** The opener stand-in fails instead of recording. */
  openerFails?: boolean;
}

declare global {
  var __SHELL_CONFIG__: ShellConfig | undefined;
}

const config: ShellConfig = globalThis.__SHELL_CONFIG__ ?? {};

/** Addresses the sign-in screen asked the system browser to open. */
export const openedUrls: string[] = [];

const opener: UrlOpener = {
  open: async (url) => {
    if (config.openerFails) throw new Error('No browser here.');
    openedUrls.push(url);
  },
};

const notificationPrefs: NotificationPrefs = { ...defaultSection('notifications'), ...config.notifications };
const goalsPrefs: GoalsPrefs = { ...defaultSection('goals'), ...config.goals };

function ShellRoot() {
  const { user, rememberMe, login, logout } = useAuth();
  if (!user) {
    return (
      <LoginScreen
        onLogin={login}
        defaultRememberMe={rememberMe}
        opener={opener}
        oauthWait={config.oauthWait}
      />
    );
  }
  return (
    <div className="harness-signed-in" data-user-id={user.id}>
      <p>Signed in</p>
      <button type="button" onClick={logout}>
        Log out
      </button>
      <ToastHost accountId={user.id} notificationPrefs={notificationPrefs} goalsPrefs={goalsPrefs} />
    </div>
  );
}

export function mountShell(container: HTMLElement): void {
  createRoot(container).render(
    <api.trpc.Provider client={api.trpcClient} queryClient={api.queryClient}>
      <ShellRoot />
    </api.trpc.Provider>,
  );
}

export const shell = { openedUrls, notify };
