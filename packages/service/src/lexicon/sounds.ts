// Words that sound like the query (one phoneme apart), and matches of the last two to four syllables of a word
// or a phrase; both through indexes of whole pronunciations and of their trailing syllables, built once.
import type { MultiSyllableAnswer, RhymeResult } from '../model.js';
import type { Commonness } from './common.js';
import type { Frequencies } from './frequencies.js';
import { isVowel, stripStress, syllableCount, tailFromVowel } from './phonemes.js';
import { dictionaryWord, lettersOf, type Pronunciations } from './pronunciations.js';
import {
  byRelevance,
  everyWord,
  normaliseQuery,
  rankedWords,
  resultOf,
  Taking,
  type Candidate,
  type Shown,
  type TailEntry,
} from './rhymes.js';

export const DEPTHS = [2, 3, 4] as const;
export type Depth = (typeof DEPTHS)[number];

export interface SoundIndex {
  /** a whole pronunciation without stress → its words, most frequent first */
  bySound: Map<string, TailEntry[]>;
  /** per depth: the phonemes from that many vowels before the end → the words, most frequent first */
  byTrailing: Map<Depth, Map<string, TailEntry[]>>;
  /** the phonemes of the dictionary, for the one-phoneme variants of a query */
  phonemes: string[];
}

export function buildSoundIndex(
  data: Pronunciations,
  frequencies: Frequencies,
  ranked: readonly string[] = rankedWords(data, frequencies),
): SoundIndex {
  const bySound = new Map<string, TailEntry[]>();
  const byTrailing = new Map<Depth, Map<string, TailEntry[]>>(DEPTHS.map((d) => [d, new Map()]));
  const phonemes = new Set<string>();
  const push = (map: Map<string, TailEntry[]>, key: string, entry: TailEntry): void => {
    const list = map.get(key);
    if (list) {
      if (list.at(-1)?.word !== entry.word) list.push(entry);
    } else map.set(key, [entry]);
  };
  ranked.forEach((word, order) => {
    const variants = data.byWord.get(word) ?? [];
    const sounds = variants.map((v) => v.map(stripStress).join(' '));
    variants.forEach((variant, i) => {
      const tail = variant.map(stripStress);
      for (const p of tail) phonemes.add(p);
      const entry: TailEntry = {
        word,
        letters: lettersOf(word),
        tail,
        syllables: syllableCount(variant),
        order,
        frequency: frequencies.perMillion(word),
        sounds,
      };
      push(bySound, sounds[i] as string, entry);
      for (const depth of DEPTHS) {
        const trailing = tailFromVowel(variant, depth);
        if (trailing) push(byTrailing.get(depth) as Map<string, TailEntry[]>, trailing.join(' '), entry);
      }
    });
  });
  return { bySound, byTrailing, phonemes: [...phonemes] };
}

/** Every pronunciation one phoneme away: one swapped, one more or one less. */
function oneApart(sound: readonly string[], phonemes: readonly string[]): Set<string> {
  const out = new Set<string>();
  for (let i = 0; i <= sound.length; i++) {
    const before = sound.slice(0, i);
    if (i < sound.length) {
      const after = sound.slice(i + 1);
      out.add([...before, ...after].join(' '));
      for (const p of phonemes) if (p !== sound[i]) out.add([...before, p, ...after].join(' '));
    }
    for (const p of phonemes) out.add([...before, p, ...sound.slice(i)].join(' '));
  }
  out.delete(sound.join(' '));
  return out;
}

export function findSoundsLike(
  data: Pronunciations,
  index: SoundIndex,
  commonness: Commonness,
  query: string,
  limit: number,
  shown: Shown = everyWord,
): RhymeResult[] {
  const word = dictionaryWord(data, normaliseQuery(query));
  if (!word) return [];
  const self = lettersOf(word);
  const found = new Map<string, Candidate>();
  for (const variant of data.byWord.get(word) ?? []) {
    const sound = variant.map(stripStress);
    // One phoneme in a short word weighs more than in a long one.
    const confidence = Math.round((1 - 1 / (sound.length + 1)) * 1000) / 1000;
    for (const key of oneApart(sound, index.phonemes)) {
      for (const entry of index.bySound.get(key) ?? []) {
        if (entry.letters === self || !shown(entry.word)) continue;
        const before = found.get(entry.word);
        if (!before || confidence > before.confidence)
          found.set(entry.word, { entry, confidence, isCommon: commonness.isCommon(entry.word) });
      }
    }
  }
  return [...found.values()]
    .sort(byRelevance)
    .slice(0, limit)
    .map((c) => resultOf(c, 'sounds-like'));
}

/** How deep "auto" goes: the syllables from the last main stress on, at least 2 and at most 4. */
function autoDepth(phonemes: readonly string[]): Depth {
  let fromStress = 0;
  for (let i = phonemes.length - 1; i >= 0; i--) {
    const p = phonemes[i] as string;
    if (!isVowel(p)) continue;
    fromStress++;
    if (p.endsWith('1')) break;
  }
  return Math.max(2, Math.min(4, fromStress)) as Depth;
}

export function findMultiSyllable(
  data: Pronunciations,
  index: SoundIndex,
  commonness: Commonness,
  suggestions: (word: string, limit: number) => RhymeResult[],
  query: string,
  depth: Depth | 'auto',
  limit: number,
  shown: Shown = everyWord,
): MultiSyllableAnswer {
  const words = normaliseQuery(query).split(' ').filter(Boolean);
  const spelled = words.map((w) => dictionaryWord(data, w));
  if (words.length === 0 || spelled.some((w) => w === null)) {
    return { results: [], syllables: depth === 'auto' ? 2 : depth };
  }
  // A phrase sounds as its words one after another.
  const phonemes = spelled.flatMap((w) => data.byWord.get(w as string)?.[0] ?? []);
  const querySyllableCount = syllableCount(phonemes);
  const syllables = depth === 'auto' ? autoDepth(phonemes) : depth;
  const own = new Set(spelled.map((w) => lettersOf(w as string)));
  const results: RhymeResult[] = [];
  const taken = new Set<string>();
  const trailing = querySyllableCount >= syllables ? tailFromVowel(phonemes, syllables) : null;
  if (trailing) {
    const matches: Candidate[] = [];
    const taking = new Taking(limit, commonness, shown);
    for (const entry of index.byTrailing.get(syllables)?.get(trailing.join(' ')) ?? []) {
      if (taking.full) break;
      if (own.has(entry.letters) || taken.has(entry.word)) continue;
      taken.add(entry.word);
      const isCommon = taking.take(entry.word);
      if (isCommon !== null) matches.push({ entry, confidence: 1, isCommon });
    }
    for (const match of matches.sort(byRelevance).slice(0, limit))
      results.push({ ...resultOf(match, 'perfect'), matchedSyllables: syllables });
  }
  // Then the rhymes of the last word, broader than an exact match of so many syllables.
  for (const result of suggestions(words.at(-1) as string, limit)) {
    if (results.length >= limit) break;
    if (taken.has(result.word) || own.has(lettersOf(result.word))) continue;
    taken.add(result.word);
    results.push({ ...result, confidence: Math.round(result.confidence * 0.7 * 1000) / 1000 });
  }
  return { results, syllables, querySyllableCount, queryPhonemes: phonemes };
}
