// A confirmed song file becomes a song of this account, with its voice notes under new ids.
import { serviceErrorCode } from '../../api';
import type { Recording } from '../../audio/recordings';
import { notify } from '../../shell/toasts/notify';
import { generateClientId } from '../../storage/clientId';
import { withImportJournal, type SongImportJournal } from '../import-journal/journal';
import type { SongBundle } from './format';
import type { ImportSongOptions } from './ImportSongDialog';
import { decodeRecording, storeDecodedRecordings } from './restore';

export interface ImportProgressState {
  label: 'song' | 'project';
  current: number;
  total: number;
}

export interface NewImportedSong {
  title: string;
  lyrics: string;
  bpm?: number;
  key?: string;
  genre?: string;
  metronomeSettings?: SongBundle['song']['metronomeSettings'];
  projectId?: string;
}

export interface SongImportDeps<S extends { id: string; title: string } = { id: string; title: string }> {
  /** Makes the song under the id given, fixed before the import's first write. */
  createSong(input: NewImportedSong & { id: string }): Promise<S>;
  /** Opens the new song in the editor, remembering the project it was imported into (or none). */
  openCreated(song: S, projectId: string | null): void;
  setProgress(progress: ImportProgressState | null): void;
  /** True when the song has meanwhile gone from the device (its recordings then go too). */
  removeImportedRecordingsIfPurged(id: string): Promise<boolean>;
  noteSongCreated?(): void;
  /** The account whose journal records the import while it runs; without one none is kept. */
  accountId?: string | undefined;
}

export const RECORDING_FAILED = 'Failed to restore a recording during import';

export const COULD_NOT_IMPORT = 'Could not import this song.';

/** A refusal the service words for the user (a plan's limit) is shown as it stands; anything else as one text. */
function failureText(error: unknown): string {
  if (serviceErrorCode(error) === 'FORBIDDEN' && error instanceof Error && error.message) return error.message;
  return COULD_NOT_IMPORT;
}

const plural = (n: number, noun: string) => `${n} ${noun}${n === 1 ? '' : 's'}`;

export async function importSongBundle<S extends { id: string; title: string }>(
  bundle: SongBundle,
  options: ImportSongOptions,
  projectId: string | null,
  deps: SongImportDeps<S>,
): Promise<void> {
  const recordings = options.includeRecordings ? bundle.recordings : [];
  deps.setProgress({ label: 'song', current: 0, total: recordings.length });
  try {
    const songId = generateClientId('song');
    const song: NewImportedSong = {
      title: options.title,
      lyrics: bundle.song.lyrics,
      ...(options.bpm !== undefined ? { bpm: options.bpm } : {}),
      ...(options.key !== undefined ? { key: options.key } : {}),
      ...(options.genre !== undefined ? { genre: options.genre } : {}),
      ...(bundle.song.metronomeSettings ? { metronomeSettings: bundle.song.metronomeSettings } : {}),
      ...(projectId !== null ? { projectId } : {}),
    };
    const decoded = recordings.map((recording) => decodeRecording(songId, recording, RECORDING_FAILED));
    const journal: SongImportJournal | null = deps.accountId
      ? {
          id: generateClientId('import'),
          accountId: deps.accountId,
          kind: 'song',
          name: options.title,
          startedAt: new Date().toISOString(),
          total: recordings.length,
          songId,
          song,
          recordings: decoded.filter((r): r is Recording => r !== null),
        }
      : null;
    await withImportJournal(journal, async () => {
      const created = await deps.createSong({ id: songId, ...song });
      deps.openCreated(created, projectId);
      const restored = await storeDecodedRecordings(decoded, RECORDING_FAILED, (_done, current, total) =>
        deps.setProgress({ label: 'song', current, total }),
      );
      if (await deps.removeImportedRecordingsIfPurged(created.id)) return;
      deps.noteSongCreated?.();
      notify(
        'info',
        `Imported "${created.title}"${restored > 0 ? ` with ${plural(restored, 'recording')}` : ''}`,
      );
    });
  } catch (error) {
    console.error('Song import failed', error);
    notify('info', failureText(error));
  } finally {
    deps.setProgress(null);
  }
}

/** Reads a chosen file as text; null when it cannot be read. */
export async function readChosenFile(file: File): Promise<string | null> {
  try {
    return await file.text();
  } catch {
    return null;
  }
}
