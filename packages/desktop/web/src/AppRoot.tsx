// Signed out: the sign-in screen under the window's title bar (the window has no decorations of its own, so
// that is how it is moved and closed). Signed in: the account's gate, and inside it the application. The update
// banner stands beside either, outside the error boundary, so that a too-old client hears so even there.
import { useCallback } from 'react';

import { queryClient, trpc } from '@versari/core/api/index.ts';
import { ErrorBoundary } from '@versari/core/shell/dialogs/index.ts';
import { LoginScreen, useAuth } from '@versari/core/shell/session/index.ts';
import { UpdateBanner } from '@versari/core/shell/updates/UpdateBanner.tsx';
import { AccountSyncGate } from '@versari/core/sync/AccountSyncGate.tsx';

import { App } from './App';
import { TitleBar } from './chrome/TitleBar';

export function AppRoot() {
  const { user, rememberMe, login, logout } = useAuth();
  // Asked while the account opens, so that the frame knows at once whether the e-mail banner takes a row.
  trpc.user.getProfile.useQuery(undefined, { enabled: user !== null });
  // No cached answer of this account outlives its session.
  const onSignedOut = useCallback(() => {
    logout();
    queryClient.clear();
  }, [logout]);
  return (
    <>
      {user ? (
        <ErrorBoundary>
          <AccountSyncGate accountId={user.id} onSignedOut={onSignedOut}>
            <App accountId={user.id} />
          </AccountSyncGate>
        </ErrorBoundary>
      ) : (
        <div className="signin-frame">
          <TitleBar />
          <LoginScreen onLogin={login} defaultRememberMe={rememberMe} />
        </div>
      )}
      <UpdateBanner />
    </>
  );
}
