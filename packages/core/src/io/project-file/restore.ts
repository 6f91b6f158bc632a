// The voice notes of an imported project, each to the song the service made for its entry.
import type { Recording } from '../../audio/recordings';
import { decodeRecording, storeDecodedRecordings } from '../song-file/restore';
import type { ProjectBundle } from './build';

export interface CreatedSong {
  position: number;
  createdSongId: string;
}

const FAILED = 'Failed to restore a recording during project import';

/** The notes in the service's order, then file order, under fixed ids; null for one whose audio is broken. */
export function decodeBundleRecordings(
  bundle: ProjectBundle,
  songs: readonly CreatedSong[],
): (Recording | null)[] {
  const decoded: (Recording | null)[] = [];
  for (const created of songs) {
    const entry = bundle.entries.find((e) => e.position === created.position);
    for (const recording of entry?.recordings ?? [])
      decoded.push(decodeRecording(created.createdSongId, recording, FAILED));
  }
  return decoded;
}

/** Stores decoded notes; a failed one is logged and skipped. Gives the number saved. */
export async function storeBundleRecordings(
  recordings: readonly (Recording | null)[],
  progress?: (done: number, total: number) => void,
): Promise<number> {
  progress?.(0, recordings.length);
  return storeDecodedRecordings(recordings, FAILED, (done, _restored, total) => progress?.(done, total));
}

/** Restores in the service's order, then file order; a failed one is logged and skipped. Gives the number saved. */
export function restoreBundleRecordings(
  bundle: ProjectBundle,
  songs: readonly CreatedSong[],
  progress?: (done: number, total: number) => void,
): Promise<number> {
  return storeBundleRecordings(decodeBundleRecordings(bundle, songs), progress);
}
