// The voice notes of an imported project, each to the song the service made for its entry.
import { restoreRecording } from '../song-file/restore';
import type { EncodedRecording } from '../song-file/format';
import type { ProjectBundle } from './build';

export interface CreatedSong {
  position: number;
  createdSongId: string;
}

/** Restores in the service's order, then file order; a failed one is logged and skipped. Gives the number saved. */
export async function restoreBundleRecordings(
  bundle: ProjectBundle,
  songs: readonly CreatedSong[],
  progress?: (done: number, total: number) => void,
): Promise<number> {
  const pairs: [string, EncodedRecording][] = [];
  for (const created of songs) {
    const entry = bundle.entries.find((e) => e.position === created.position);
    for (const recording of entry?.recordings ?? []) pairs.push([created.createdSongId, recording]);
  }
  progress?.(0, pairs.length);
  let saved = 0;
  for (const [index, [songId, recording]] of pairs.entries()) {
    try {
      await restoreRecording(songId, recording);
      saved += 1;
    } catch (error) {
      console.error('Failed to restore a recording during project import', error);
    }
    progress?.(index + 1, pairs.length);
  }
  return saved;
}
