// The lyrics editor over the real song store of an opened account, saving through it as the frame does.

import { createQueryClient, trpc, trpcClient } from '@versari/core/api/index.ts';
import { QueryClientProvider } from '@tanstack/react-query';
import { HostBridgeProvider } from '@versari/core/audio/host-bridge.ts';
import { Editor } from '@versari/core/editor/Editor.tsx';
import { PreferencesProvider, defaultPreferences, type Preferences } from '@versari/core/prefs/index.ts';
import { createDraftJournalStore, type SyncAccount } from '@versari/core/storage/index.ts';
import { AccountSyncProvider, useAccountSync, useSongSync } from '@versari/core/sync/index.ts';
import { useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';

import { frameworkHostBridge } from '../src/host-bridge';

function EditorOverSongs({
  songId,
  create,
}: {
  songId?: string;
  create?: { title: string; lyrics: string };
}) {
  const songs = useSongSync({ invalidate: () => {} });
  const { accountId } = useAccountSync();
  // Unsaved edits are kept as the frame keeps them, so that typing here pays for it too.
  const journal = useMemo(() => createDraftJournalStore(accountId), [accountId]);
  const [saving, setSaving] = useState(false);
  const [createdId, setCreatedId] = useState<string | null>(null);
  const id = songId ?? createdId;
  const song = id ? songs.getSong(id) : undefined;
  if (!song) {
    if (create && !createdId && !songs.isLoading)
      return (
        <button type="button" onClick={() => void songs.createSong(create).then((s) => setCreatedId(s.id))}>
          Create test song
        </button>
      );
    return <p>Loading</p>;
  }
  return (
    <div data-song-id={song.id}>
      <Editor
        song={{ id: song.id, title: song.title, lyrics: song.lyrics, updatedAt: song.updatedAt }}
        journal={journal}
        isSaving={saving}
        isSyncPending={songs.isSyncPending(song.id)}
        onSave={async (request) => {
          setSaving(true);
          try {
            await songs.updateSong(request.id, { title: request.title, lyrics: request.lyrics });
          } finally {
            setSaving(false);
          }
        }}
      />
    </div>
  );
}

/** Mounts the editor for a song of the account, or a button that creates one first; `patch` changes its prefs. */
export function mountEditor(
  account: SyncAccount,
  target: { songId?: string; create?: { title: string; lyrics: string } },
  patch: {
    editor?: Partial<Preferences['editor']>;
    appearance?: Partial<Preferences['appearance']>;
    ai?: Partial<Preferences['ai']>;
  } = {},
) {
  let prefs = defaultPreferences();
  const applied = (change: typeof patch) => {
    const next = {
      ...prefs,
      editor: { ...prefs.editor },
      appearance: { ...prefs.appearance },
      ai: { ...prefs.ai },
    };
    Object.assign(next.editor, change.editor);
    Object.assign(next.appearance, change.appearance);
    Object.assign(next.ai, change.ai);
    return next;
  };
  prefs = applied(patch);
  const container = document.createElement('div');
  container.className = 'harness-editor';
  document.body.append(container);
  const root = createRoot(container);
  const queryClient = createQueryClient();
  const draw = () => {
    const preferences = { preferences: prefs, updateSection: () => {}, flushPending: () => {} };
    root.render(
      // The service client as the page has it, so that the editor's queries (its marks) reach the service.
      <trpc.Provider client={trpcClient} queryClient={queryClient}>
        <QueryClientProvider client={queryClient}>
          <AccountSyncProvider account={account}>
            <PreferencesProvider value={preferences}>
              {/* Outside the desktop host every command answers that the host is not available. */}
              <HostBridgeProvider bridge={frameworkHostBridge}>
                <EditorOverSongs {...target} />
              </HostBridgeProvider>
            </PreferencesProvider>
          </AccountSyncProvider>
        </QueryClientProvider>
      </trpc.Provider>,
    );
  };
  draw();
  return {
    unmount: () => root.unmount(),
    /** Changes the preferences of the mounted editor, as the settings dialog would. */
    setPreferences: (change: typeof patch) => {
      prefs = applied(change);
      draw();
    },
  };
}
