// The frame's song file: export from the editor, and import from the songs list or a project's workspace,
// through the unsaved-changes guard, the confirmation dialog and the progress card.
import { useState, type ReactNode } from 'react';

import type { SongSaveRequest } from '@versari/core/editor/Editor.tsx';
import { chooseFile } from '@versari/core/io/choose-file.ts';
import { exportSongFile } from '@versari/core/io/song-file/export.ts';
import { SONG_FILE_TYPES, type SongBundle } from '@versari/core/io/song-file/format.ts';
import {
  importSongBundle,
  readChosenFile,
  type ImportProgressState,
  type SongImportDeps,
} from '@versari/core/io/song-file/import.ts';
import { ImportSongDialog } from '@versari/core/io/song-file/ImportSongDialog.tsx';
import { parseSongFile } from '@versari/core/io/song-file/parse.ts';
import type { Preferences } from '@versari/core/prefs/index.ts';
import { ImportProgress } from '@versari/core/projects/ImportProgress.tsx';
import { notify } from '@versari/core/shell/toasts/index.ts';

export interface SongFileContext<S extends { id: string; title: string }> extends Omit<
  SongImportDeps<S>,
  'setProgress'
> {
  preferences: Preferences;
  isDraft: boolean;
  /** The stored song, for its bpm, key and genre. */
  storedSong(id: string): { bpm?: number | null; key?: string | null; genre?: string | null } | undefined;
  guardAction(action: () => void | Promise<void>): Promise<unknown>;
}

export function useSongFile<S extends { id: string; title: string }>(
  c: SongFileContext<S>,
): {
  chooseSongFileToImport(projectId: string | null): void;
  exportSong(request: SongSaveRequest): Promise<void>;
  dialogs: ReactNode;
} {
  const [pending, setPending] = useState<{ bundle: SongBundle; projectId: string | null } | null>(null);
  const [progress, setProgress] = useState<ImportProgressState | null>(null);

  const chooseSongFileToImport = (projectId: string | null) => {
    void (async () => {
      const file = await chooseFile(SONG_FILE_TYPES);
      if (!file) return;
      const text = await readChosenFile(file);
      if (text === null) {
        notify('info', 'Could not read that file.');
        return;
      }
      const parsed = parseSongFile(text);
      if (!parsed.ok) {
        notify('info', parsed.error);
        return;
      }
      await c.guardAction(() => setPending({ bundle: parsed.bundle, projectId }));
    })();
  };

  const exportSong = (request: SongSaveRequest) => {
    const stored = c.storedSong(request.id);
    return exportSongFile({
      songId: request.id,
      isDraft: c.isDraft,
      song: {
        title: request.title,
        lyrics: request.lyrics,
        bpm: stored?.bpm ?? null,
        key: stored?.key ?? null,
        genre: stored?.genre ?? null,
        metronomeSettings: request.metronomeSettings,
      },
      prefs: {
        fileNamingConvention: c.preferences.general.fileNamingConvention,
        exportIncludeMetadata: c.preferences.sync.exportIncludeMetadata,
        includeVoiceNotes: c.preferences.sync.includeVoiceNotes,
      },
    });
  };

  const dialogs = (
    <>
      {pending && (
        <ImportSongDialog
          bundle={pending.bundle}
          onCancel={() => setPending(null)}
          onConfirm={(options) => {
            const { bundle, projectId } = pending;
            setPending(null);
            void importSongBundle(bundle, options, projectId, { ...c, setProgress });
          }}
        />
      )}
      {progress && (
        <ImportProgress label={progress.label} current={progress.current} total={progress.total} />
      )}
    </>
  );
  return { chooseSongFileToImport, exportSong, dialogs };
}
