// Reading a song file, checks in a fixed order so a file is refused for its first fault; what a song file
// holds beyond its known fields, or holds malformed, is dropped rather than trusted.
import { parseMetronomeSettings } from '../../audio/metronome-settings';
import {
  MAX_SONG_FILE_BYTES,
  SONG_BPM_MAX,
  SONG_BPM_MIN,
  SONG_FILE_FORMAT,
  SONG_FILE_VERSION,
  overCap,
  type EncodedRecording,
  type SongBundle,
  type SongFilePayload,
} from './format';

export type SongFileResult = { ok: true; bundle: SongBundle } | { ok: false; error: string };

export const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A file's `version`: a number, else 0. */
export const fileVersion = (value: Record<string, unknown>) =>
  typeof value.version === 'number' ? value.version : 0;

/** JSON text to a value, or undefined when it is not JSON. */
export function readJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** The song part of a file, or null without a string title and lyrics; unknown and malformed fields dropped. */
export function readSongPayload(value: unknown): SongFilePayload | null {
  if (!isObject(value) || typeof value.title !== 'string' || typeof value.lyrics !== 'string') return null;
  const { bpm, key, genre } = value;
  const metronomeSettings = parseMetronomeSettings(value.metronomeSettings);
  return {
    title: value.title,
    lyrics: value.lyrics,
    ...(typeof bpm === 'number' && bpm >= SONG_BPM_MIN && bpm <= SONG_BPM_MAX ? { bpm } : {}),
    ...(typeof key === 'string' ? { key } : {}),
    ...(typeof genre === 'string' ? { genre } : {}),
    ...(metronomeSettings ? { metronomeSettings } : {}),
  };
}

/**
 * The well-formed recordings of a list, reduced to their known keys. A type that is not audio is malformed: a
 * file must not hand the page an object URL of another kind.
 */
export function readRecordings(value: unknown): EncodedRecording[] {
  if (!Array.isArray(value)) return [];
  const kept: EncodedRecording[] = [];
  for (const item of value as unknown[]) {
    if (!isObject(item)) continue;
    const { id, label, duration, createdAt, mimeType, data, transcription } = item;
    if (
      typeof id !== 'string' ||
      typeof label !== 'string' ||
      typeof duration !== 'number' ||
      typeof createdAt !== 'string' ||
      typeof mimeType !== 'string' ||
      !mimeType.toLowerCase().startsWith('audio/') ||
      typeof data !== 'string'
    ) {
      continue;
    }
    kept.push({
      id,
      label,
      duration,
      createdAt,
      mimeType,
      data,
      ...(typeof transcription === 'string' ? { transcription } : {}),
    });
  }
  return kept;
}

/** `cap` is the size limit, replaceable so tests can reach its boundary. */
export function parseSongFile(text: string, cap: number = MAX_SONG_FILE_BYTES): SongFileResult {
  if (overCap(text, cap)) return { ok: false, error: 'This file is too large to import.' };
  const value = readJson(text);
  if (value === undefined) return { ok: false, error: "This isn't a valid Versari song file." };
  if (!isObject(value) || value.format !== SONG_FILE_FORMAT) {
    return { ok: false, error: "This isn't a Versari song file." };
  }
  if (fileVersion(value) > SONG_FILE_VERSION) {
    return {
      ok: false,
      error: 'This song was exported by a newer version of Versari. Please update to import it.',
    };
  }
  const song = readSongPayload(value.song);
  if (!song) return { ok: false, error: 'This Versari song file is missing its title or lyrics.' };
  return {
    ok: true,
    bundle: {
      version: SONG_FILE_VERSION,
      format: SONG_FILE_FORMAT,
      exportedAt: typeof value.exportedAt === 'string' ? value.exportedAt : '',
      song,
      recordings: readRecordings(value.recordings),
    },
  };
}
