// The song file: one song with its metronome block, optionally its metadata and its voice notes, as two-space
// JSON whose keys always come in the same order (so a file reads the same wherever it was written).
import type { MetronomeSettings } from '../../audio/metronome-settings';

export const SONG_FILE_VERSION = 1;
export const SONG_FILE_FORMAT = 'versari-song';
/** Checked as characters and as UTF-8 bytes, at import and (so every export can come back) at export. */
export const MAX_SONG_FILE_BYTES = 52_428_800;
export const SONG_FILE_FILTER = { name: 'Versari Song', extensions: ['vrsi'] };
export const SONG_FILE_TYPES = '.vrsi,application/json';
export const IMPORTED_SONG_TITLE = 'Imported Song';
export const SONG_BPM_MIN = 40;
export const SONG_BPM_MAX = 300;

export interface SongFilePayload {
  title: string;
  lyrics: string;
  bpm?: number;
  key?: string;
  genre?: string;
  metronomeSettings?: MetronomeSettings;
}

export interface EncodedRecording {
  id: string;
  label: string;
  duration: number;
  createdAt: string;
  mimeType: string;
  /** Standard Base64 with padding. */
  data: string;
  transcription?: string;
}

export interface SongBundle {
  version: typeof SONG_FILE_VERSION;
  format: typeof SONG_FILE_FORMAT;
  exportedAt: string;
  song: SongFilePayload;
  recordings: EncodedRecording[];
}

/** The payload in its key order, optional keys only when they hold a value. */
export function orderedPayload(song: SongFilePayload): SongFilePayload {
  return {
    title: song.title,
    lyrics: song.lyrics,
    ...(song.bpm !== undefined ? { bpm: song.bpm } : {}),
    ...(song.key !== undefined ? { key: song.key } : {}),
    ...(song.genre !== undefined ? { genre: song.genre } : {}),
    ...(song.metronomeSettings !== undefined ? { metronomeSettings: song.metronomeSettings } : {}),
  };
}

export function orderedRecording(recording: EncodedRecording): EncodedRecording {
  return {
    id: recording.id,
    label: recording.label,
    duration: recording.duration,
    createdAt: recording.createdAt,
    mimeType: recording.mimeType,
    data: recording.data,
    ...(recording.transcription ? { transcription: recording.transcription } : {}),
  };
}

export function serializeSongBundle(bundle: SongBundle): string {
  return JSON.stringify(
    {
      version: bundle.version,
      format: bundle.format,
      exportedAt: bundle.exportedAt,
      song: orderedPayload(bundle.song),
      recordings: bundle.recordings.map(orderedRecording),
    },
    null,
    2,
  );
}

/**
 * The UTF-8 length of a text without encoding it (files run to hundreds of megabytes). A lone surrogate
 * counts as the three bytes of the replacement character an encoder writes for it.
 */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** Whether a text is over `cap` as characters or as UTF-8 bytes. */
export const overCap = (text: string, cap: number) => text.length > cap || utf8Length(text) > cap;
