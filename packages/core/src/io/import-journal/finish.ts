// Imports the app did not live to finish, found at the next start: each is finished from what its journal kept,
// or reported once with what it brought, and its journal cleared either way. Writes that had landed are not made
// again: the service knows the import's ids, and each voice note is stored under an id fixed beforehand.

import { isNetworkError } from '../../api/errors';
import { countStoredRecordings } from '../../audio/recordings';
import type { PullSongs } from '../../sync/useSongSync';
import { runProjectImport, type ImportBundleInput } from '../project-file/actions';
import { storeDecodedRecordings } from '../song-file/restore';
import { RECORDING_FAILED, type NewImportedSong } from '../song-file/import';
import {
  clearImportJournal,
  noteImportsWaitingForService,
  unfinishedImports,
  whileNotRunning,
  type ImportJournal,
} from './journal';

export interface FinishImportDeps {
  importBundle(input: ImportBundleInput): Promise<unknown>;
  pullSongs?: PullSongs | undefined;
  createSong(input: NewImportedSong & { id: string }): Promise<unknown>;
  localSongState(id: string): Promise<'here' | 'deleted' | 'absent'>;
}

export const importCutShort = (name: string, restored: number, total: number) =>
  `The import of “${name}” was cut short: ${restored} of ${total} voice ${total === 1 ? 'note was' : 'notes were'} restored.`;

export const importFinished = (name: string) =>
  `The import of “${name}”, cut short when the app closed, was finished.`;

/** Finishes or reports each unfinished import of the account; answers the texts to show, one per import. */
export async function finishUnfinishedImports(accountId: string, deps: FinishImportDeps): Promise<string[]> {
  const texts: string[] = [];
  for (const journal of await unfinishedImports(accountId)) {
    const text = await whileNotRunning(journal.id, async () => {
      const answer = await finishOne(journal, deps);
      if (answer === null) noteImportsWaitingForService();
      return answer;
    });
    if (text === null) continue;
    texts.push(text);
    await clearImportJournal(journal.id).catch((error: unknown) =>
      console.error('Could not clear the import journal', error),
    );
  }
  return texts;
}

/** The text to show, or null when the service could not be reached: the journal then waits for the next start. */
async function finishOne(journal: ImportJournal, deps: FinishImportDeps): Promise<string | null> {
  try {
    const whole = await replay(journal, deps);
    if (whole) return importFinished(journal.name);
  } catch (error) {
    if (isNetworkError(error)) return null;
    console.error('An unfinished import could not be finished', error);
  }
  const restored = await countStoredRecordings(journal.recordings.map((r) => r.id)).catch(() => 0);
  return importCutShort(journal.name, restored, journal.total);
}

/** True when the import is now whole, as the run would have left it. */
async function replay(journal: ImportJournal, deps: FinishImportDeps): Promise<boolean> {
  if (journal.kind === 'project') {
    // Songs not pulled yet arrive with the next pull; only the voice notes decide whether it is whole.
    await runProjectImport(journal.input, journal.recordings, journal.total, {
      importBundle: deps.importBundle,
      pullSongs: deps.pullSongs,
      onProgress: () => {},
    });
    return (await countStoredRecordings(journal.recordings.map((r) => r.id))) === journal.total;
  }
  const state = await deps.localSongState(journal.songId);
  // A song deleted since is not brought back.
  if (state === 'deleted') return false;
  if (state === 'absent') await deps.createSong({ ...journal.song, id: journal.songId });
  const restored = await storeDecodedRecordings(journal.recordings, RECORDING_FAILED);
  return restored === journal.total;
}
