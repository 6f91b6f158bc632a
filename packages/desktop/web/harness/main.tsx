// A test-only page: it exposes the shared modules to browser tests so that they run against the browser's own
// storage, fetch and events. It is never part of the shipped page.

import * as api from '@versari/core/api/index.ts';
import * as clip from '@versari/core/audio/clip-transcription.ts';
import * as caret from '@versari/core/editor/caret-geometry.ts';
import * as prefs from '@versari/core/prefs/index.ts';
import * as storage from '@versari/core/storage/index.ts';
import * as sync from '@versari/core/sync/index.ts';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';

import { mountEditor } from './editor';
import { helpPages } from './help';
import * as metronome from './metronome';
import { mountContextMenu } from './menu';
import { mountShell, shell } from './shell';
import { settingsPages } from './settingsPages';
import { mountStorageAuth } from './storageAuth';

/** Every preferences change the bound store announced in this page, across re-bindings. */
const preferenceChanges: prefs.PreferencesChange[] = [];

function watchPreferences(): void {
  let stop = prefs.getPreferencesStore().subscribe((change) => preferenceChanges.push(change));
  prefs.subscribePreferencesBinding(() => {
    stop();
    stop = prefs.getPreferencesStore().subscribe((change) => preferenceChanges.push(change));
  });
}
watchPreferences();

/** Renders one real query hook and settles with its final error's code (or "ok"). */
function runProfileQuery(options: { retryDelay: number }): Promise<string> {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  return new Promise((resolve) => {
    function Profile() {
      const query = api.trpc.user.getProfile.useQuery(undefined, { retryDelay: options.retryDelay });
      useEffect(() => {
        if (query.status === 'error') resolve(api.serviceErrorCode(query.error) ?? query.error.message);
        if (query.status === 'success') resolve('ok');
      }, [query.status, query.error]);
      return null;
    }
    root.render(
      <api.trpc.Provider client={api.trpcClient} queryClient={api.queryClient}>
        <Profile />
      </api.trpc.Provider>,
    );
  }).finally(() => root.unmount()) as Promise<string>;
}

/** Mounts the real song hook for an opened account; the returned functions read and drive it. */
function mountSongSync(account: storage.SyncAccount) {
  const container = document.createElement('div');
  document.body.append(container);
  const root = createRoot(container);
  const current: { hook?: ReturnType<typeof sync.useSongSync> } = {};
  function Songs() {
    current.hook = sync.useSongSync({ invalidate: () => {} });
    return null;
  }
  root.render(
    <QueryClientProvider client={new QueryClient()}>
      <sync.AccountSyncProvider account={account}>
        <Songs />
      </sync.AccountSyncProvider>
    </QueryClientProvider>,
  );
  return {
    hook: () => current.hook,
    unmount: () => root.unmount(),
  };
}

export const harness = {
  api,
  clip,
  caret,
  prefs,
  storage,
  sync,
  preferenceChanges,
  runProfileQuery,
  mountSongSync,
  mountEditor,
  mountContextMenu,
  metronome,
  mountStorageAuth,
  settingsPages,
  shell,
  helpPages,
  /** The document importer and its PDF extractor, each loaded as the page loads them: on first use. */
  importer: () => import('@versari/core/io/import/import-file.ts'),
  pdf: () => import('@versari/core/io/import/pdf.ts'),
};

declare global {
  interface Window {
    harness: typeof harness;
  }
}

window.harness = harness;
// The sign-in screen and toasts only where a test asks for them.
if (new URLSearchParams(location.search).has('shell')) mountShell(document.getElementById('root')!);
document.getElementById('root')!.dataset.ready = 'true';
