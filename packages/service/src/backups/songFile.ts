// A backup is a song file, the same file "Export song" saves and "Import song" reads, so that a backup can be
// opened without the service.
import type { SongRecord } from '../model.js';

const SONG_FILE_VERSION = 1;
const SONG_FILE_FORMAT = 'versari-song';
export const SONG_FILE_EXTENSION = '.vrsi';
const BPM_MIN = 40;
const BPM_MAX = 300;

/** The song file text: two-space JSON with the keys in the file's order; voice notes stay on the devices. */
export function songFileText(song: SongRecord, exportedAt: Date): string {
  const bpm = song.bpm !== null && song.bpm >= BPM_MIN && song.bpm <= BPM_MAX ? song.bpm : null;
  return JSON.stringify(
    {
      version: SONG_FILE_VERSION,
      format: SONG_FILE_FORMAT,
      exportedAt: exportedAt.toISOString(),
      song: {
        title: song.title,
        lyrics: song.lyrics,
        ...(bpm !== null ? { bpm } : {}),
        ...(song.key !== null ? { key: song.key } : {}),
        ...(song.genre !== null ? { genre: song.genre } : {}),
        ...(song.metronomeSettings !== null ? { metronomeSettings: song.metronomeSettings } : {}),
      },
      recordings: [],
    },
    null,
    2,
  );
}
