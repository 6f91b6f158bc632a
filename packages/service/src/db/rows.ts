// Row shapes and their mapping to answers.
import type { SongRecord } from '../model.js';
import { METRONOME_LIMIT } from '../routers/inputs.js';

/**
 * A stored text longer than any accepted value can be written as (each unit escaped as \uXXXX at most) was stored
 * before limits were kept: it reads as nothing instead of filling the memory of every pull.
 */
export const storedJsonLimit = (limit: number): number => limit * 6 + 2;

export interface SongRow {
  id: string;
  user_id: string;
  title: string;
  lyrics: string;
  bpm: number | null;
  key: string | null;
  genre: string | null;
  metronome_settings: string | null;
  created_at: number;
  updated_at: number;
  deleted_at: number | null;
  change_seq: number;
}

export const iso = (ms: number): string => new Date(ms).toISOString();
export const isoOrNull = (ms: number | null): string | null => (ms === null ? null : iso(ms));

const REFUSED_KEY_TEXT = /"(?:__proto__|constructor|prototype)"\s*:/;

/** Drops the keys an answer cannot carry, which an older service stored: the rest of the value still reads. */
function withoutRefusedKeys(text: string): unknown {
  let dropped = false;
  const value: unknown = JSON.parse(text, (key: string, child: unknown) => {
    if (key !== '__proto__' && key !== 'constructor' && key !== 'prototype') return child;
    dropped = true;
    return undefined;
  });
  if (dropped)
    console.warn(
      '[service] a stored value held a key named "constructor", "prototype" or "__proto__": dropped',
    );
  return value;
}

function parseObject(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = REFUSED_KEY_TEXT.test(text) ? withoutRefusedKeys(text) : JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

export function toSongRecord(row: SongRow): SongRecord {
  return {
    id: row.id,
    title: row.title,
    lyrics: row.lyrics,
    bpm: row.bpm,
    key: row.key,
    genre: row.genre,
    metronomeSettings:
      row.metronome_settings !== null && row.metronome_settings.length > storedJsonLimit(METRONOME_LIMIT)
        ? null
        : parseObject(row.metronome_settings),
    createdAt: iso(row.created_at),
    updatedAt: iso(row.updated_at),
    deletedAt: isoOrNull(row.deleted_at),
  };
}

export { parseObject };
