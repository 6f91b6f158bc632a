// The projects view's export and import of project files, with their dialogs, progress card and notices.
import { useState, type ReactNode } from 'react';

import { trpc } from '../api';
import { chooseFile } from '../io/choose-file';
import {
  exportProjectFile,
  importProjectFile,
  withPendingEdits,
  type LocalSongContent,
} from '../io/project-file/actions';
import { PROJECT_FILE_TYPES, type ProjectBundle } from '../io/project-file/build';
import { parseProjectBundle } from '../io/project-file/parse';
import { readChosenFile } from '../io/song-file/import';
import { usePreferences } from '../prefs/react';
import type { PullSongs } from '../sync/useSongSync';
import { ConfirmDialog } from '../shell/dialogs/ConfirmDialog';
import { ExportProjectDialog } from './ExportProjectDialog';
import { ImportProgress } from './ImportProgress';
import { ImportProjectDialog } from './ImportProjectDialog';
import { projectKeys, readProjectDetail, useRefresh } from './queries';

/** How the project files reach this device's songs; absent parts are left out (the service's copy is read). */
export interface LocalSongAccess {
  /** Brings the songs an import made onto this device before the import reports success. */
  pullSongs?: PullSongs;
  /** Sends what waits for the service; rejects when it could not be sent. */
  flushSongChanges?: () => Promise<void>;
  /** The song as this device holds it while its last change waits to be sent, else nothing. */
  pendingSong?: (songId: string) => LocalSongContent | undefined;
  /** The account whose journal records an import while it runs. */
  accountId?: string;
}

export function useProjectFiles(
  onOpenProject: (id: string) => void,
  { pullSongs, flushSongChanges, pendingSong, accountId }: LocalSongAccess = {},
): {
  exportProject(projectId: string): void;
  importProject(): void;
  dialogs: ReactNode;
} {
  const { preferences } = usePreferences();
  const utils = trpc.useUtils();
  const importBundle = trpc.project.importBundle.useMutation();
  const refresh = useRefresh();
  const [exportFor, setExportFor] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const [warning, setWarning] = useState<string | null>(null);
  const [pending, setPending] = useState<{ bundle: ProjectBundle; skippedEntries: number } | null>(null);
  const [progress, setProgress] = useState<{ current: number; total: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  const runExport = async (choice: { format: 'vrsij' | 'manuscript'; includeRecordings: boolean }) => {
    if (exportFor === null) return;
    setExporting(true);
    setWarning(null);
    try {
      // The file holds the lyrics as they are now: what this device saved goes to the service first, and the
      // project is read afresh, not from a cached answer.
      await flushSongChanges?.().catch(() => undefined);
      const input = { id: exportFor };
      const answer: unknown = await utils.project.getById
        .fetch(input, { staleTime: 0 })
        .catch((failure: unknown) => {
          const cached = utils.project.getById.getData(input);
          if (cached === undefined) throw failure;
          return cached;
        });
      const read = readProjectDetail(answer);
      if (!read) throw new Error('The project could not be read.');
      const project = pendingSong ? withPendingEdits(read, pendingSong) : read;
      const result = await exportProjectFile({ project, ...choice, prefs: preferences.sync });
      if (!result.saved) return;
      if (result.warning) setWarning(result.warning);
      else setExportFor(null);
    } catch (failure) {
      console.error('Project export failed', failure);
    } finally {
      setExporting(false);
    }
  };

  const importProject = () => {
    void (async () => {
      const file = await chooseFile(PROJECT_FILE_TYPES);
      if (!file) return;
      const text = await readChosenFile(file);
      if (text === null) {
        setError('Could not read that file.');
        return;
      }
      const parsed = parseProjectBundle(text);
      if (!parsed.ok) {
        setError(parsed.error);
        return;
      }
      setError(null);
      setPending({ bundle: parsed.bundle, skippedEntries: parsed.skippedEntries });
    })();
  };

  const confirmImport = async (bundle: ProjectBundle, includeRecordings: boolean) => {
    setPending(null);
    setProgress({ current: 0, total: 0 });
    try {
      const result = await importProjectFile({
        bundle,
        includeRecordings,
        accountId,
        importBundle: (input) => importBundle.mutateAsync(input),
        pullSongs,
        onProgress: (current, total) => setProgress({ current, total }),
      });
      await refresh(projectKeys.list, projectKeys.songList);
      onOpenProject(result.projectId);
      if (result.notice) setNotice(result.notice);
    } catch (failure) {
      console.error('Project import failed', failure);
      setError('Could not import this project.');
    } finally {
      setProgress(null);
    }
  };

  const dialogs = (
    <>
      {exportFor !== null && (
        <ExportProjectDialog
          exporting={exporting}
          warning={warning}
          onExport={(choice) => void runExport(choice)}
          onCancel={() => {
            setExportFor(null);
            setWarning(null);
          }}
        />
      )}
      {pending && (
        <ImportProjectDialog
          bundle={pending.bundle}
          skippedEntries={pending.skippedEntries}
          onImport={({ includeRecordings }) => void confirmImport(pending.bundle, includeRecordings)}
          onCancel={() => setPending(null)}
        />
      )}
      {progress && <ImportProgress label="project" current={progress.current} total={progress.total} />}
      {error && (
        <ConfirmDialog
          title="Import failed"
          message={error}
          confirmLabel="OK"
          acknowledge
          onConfirm={() => setError(null)}
          onCancel={() => setError(null)}
        />
      )}
      {notice && (
        <ConfirmDialog
          title="Import incomplete"
          message={notice}
          confirmLabel="OK"
          acknowledge
          onConfirm={() => setNotice(null)}
          onCancel={() => setNotice(null)}
        />
      )}
    </>
  );
  return { exportProject: (id) => setExportFor(id), importProject, dialogs };
}
