// The word bank's entry, its twelve source kinds and their labels.
import type { z } from 'zod';

import type { wordBankEntrySchema } from '../api/procedures';

export type WordBankEntry = z.output<typeof wordBankEntrySchema>;

export const WORD_BANK_SOURCE_KINDS = [
  'rhyme',
  'synonym',
  'word-family',
  'slang',
  'describes',
  'associated',
  'metaphor',
  'simile',
  'phrase',
  'figure',
  'manual',
  'recording',
] as const;
export type WordBankSourceKind = (typeof WORD_BANK_SOURCE_KINDS)[number];

export const WORD_LIMIT = 200;
export const NOTES_LIMIT = 2000;
export const SEED_LIMIT = 100;

/** "word-family" reads "Word family". */
export const humanizeKind = (kind: string): string => {
  const spaced = kind.replace(/-/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
};

/** "Word family of write", "Manual", or none without a source. */
export function sourceLabel(entry: Pick<WordBankEntry, 'source'>): string | undefined {
  const source = entry.source;
  if (!source) return undefined;
  const label = humanizeKind(source.kind);
  return source.seed ? `${label} of ${source.seed}` : label;
}

/** What pressing an entry's word inserts: a recording's transcription when it has one, else the word. */
export const insertionOf = (entry: WordBankEntry): string =>
  entry.source?.kind === 'recording' && entry.notes ? entry.notes : entry.word;

/** The input of `wordbank.create` for a word found by a search; the seed is left out when empty. */
export function bankSave(word: string, kind: WordBankSourceKind, seed?: string) {
  const cut = seed?.slice(0, SEED_LIMIT);
  return { word: word.slice(0, WORD_LIMIT), source: { kind, ...(cut ? { seed: cut } : {}) } };
}
