// Perfect, near and assonant rhymes over the pronouncing dictionary, found through one index built once: every
// distinct rhyming part, grouped by its vowels.
import type { RhymeResult, RhymeSuggestions, RhymeType } from '../model.js';
import type { Frequencies } from './frequencies.js';
import { hasStress, nearTails, rhymeTail, stripStress, syllableCount, vowelKey } from './phonemes.js';
import { dictionaryWord, lettersOf, type Pronunciations } from './pronunciations.js';

/** One word with one of its rhyming parts. */
export interface TailEntry {
  word: string;
  letters: string;
  tail: string[];
  syllables: number;
  /** the word's place among all words, most frequent first, then alphabetical */
  order: number;
  frequency: number | undefined;
  isCommon: boolean;
  /** every pronunciation of the word, without stress, each as one text */
  sounds: string[];
}

export interface RhymeIndex {
  /** a rhyming part → the words that end so; each list most frequent first */
  byTail: Map<string, TailEntry[]>;
  /** the rhyming part's vowels → every word's rhyming parts with them; most frequent first */
  byVowels: Map<string, TailEntry[]>;
}

/** Suggestions are words, not abbreviations or entries with digits and dots. */
const SUGGESTIBLE = /^[a-z][a-z'-]*$/;

export const soundOf = (phonemes: readonly string[]): string => phonemes.map(stripStress).join(' ');

/** Every suggestible word, most frequent first, then alphabetical. */
export function rankedWords(data: Pronunciations, frequencies: Frequencies): string[] {
  const weighed: { word: string; weight: number }[] = [];
  for (const word of data.byWord.keys())
    if (SUGGESTIBLE.test(word)) weighed.push({ word, weight: frequencies.perMillion(word) ?? -1 });
  weighed.sort((a, b) => b.weight - a.weight || (a.word < b.word ? -1 : 1));
  return weighed.map((entry) => entry.word);
}

export function buildRhymeIndex(
  data: Pronunciations,
  frequencies: Frequencies,
  ranked: readonly string[] = rankedWords(data, frequencies),
): RhymeIndex {
  const byTail = new Map<string, TailEntry[]>();
  const byVowels = new Map<string, TailEntry[]>();
  const push = (map: Map<string, TailEntry[]>, key: string, entry: TailEntry): void => {
    const list = map.get(key);
    if (list) list.push(entry);
    else map.set(key, [entry]);
  };
  ranked.forEach((word, order) => {
    const variants = data.byWord.get(word) ?? [];
    const sounds = variants.map(soundOf);
    const frequency = frequencies.perMillion(word);
    const isCommon = frequencies.isCommon(word);
    const letters = lettersOf(word);
    const keys = new Set<string>();
    for (const phonemes of variants) {
      // Words without a stressed vowel (a, the, to) make poor rhymes.
      const tail = hasStress(phonemes) ? rhymeTail(phonemes) : null;
      if (!tail) continue;
      const key = tail.join(' ');
      if (keys.has(key)) continue;
      keys.add(key);
      const entry: TailEntry = {
        word,
        letters,
        tail,
        syllables: syllableCount(phonemes),
        order,
        frequency,
        isCommon,
        sounds,
      };
      push(byTail, key, entry);
      push(byVowels, vowelKey(tail), entry);
    }
  });
  return { byTail, byVowels };
}

type TailType = Exclude<RhymeType, 'sounds-like'>;
const CONFIDENCE: Record<TailType, number> = { perfect: 1, near: 0.8, assonance: 0.6 };
/** A rhyme found only through a later pronunciation of the query counts a little less. */
const LATER_VARIANT = 0.9;
/** A near rhyme by one consonant more or less is a little further than one by a similar consonant. */
const ONE_MORE_OR_LESS = 0.95;
const RANK: Record<TailType, number> = { perfect: 0, near: 1, assonance: 2 };

export interface Candidate {
  entry: TailEntry;
  confidence: number;
}

/** Relevance: confidence, then frequency, then the word. */
export const byRelevance = (a: Candidate, b: Candidate): number =>
  b.confidence - a.confidence || a.entry.order - b.entry.order;

export function resultOf(candidate: Candidate, rhymeType: RhymeType): RhymeResult {
  const { entry } = candidate;
  return {
    word: entry.word,
    syllables: entry.syllables,
    confidence: Math.round(candidate.confidence * 1000) / 1000,
    rhymeType,
    isCommon: entry.isCommon,
    ...(entry.frequency !== undefined ? { frequency: entry.frequency } : {}),
  };
}

/** The query as the dictionary spells it: trimmed, lower case, straight apostrophes, single spaces. */
export const normaliseQuery = (text: string): string =>
  text
    .trim()
    .toLowerCase()
    .replace(/[\u2018\u2019\u02bc]/g, "'")
    .replace(/\s+/g, ' ');

const top = (list: Candidate[], type: RhymeType, limit: number): RhymeResult[] =>
  list
    .sort(byRelevance)
    .slice(0, limit)
    .map((c) => resultOf(c, type));

export function findRhymes(
  data: Pronunciations,
  index: RhymeIndex,
  query: string,
  limit: number,
): RhymeSuggestions {
  const word = dictionaryWord(data, normaliseQuery(query));
  if (!word) return { perfect: [], near: [], assonance: [] };
  const variants = data.byWord.get(word) ?? [];
  const own = new Set(variants.map(soundOf));
  const self = lettersOf(word);
  // Per word, the best type it reaches over every pronunciation of both words.
  const found = new Map<string, { type: TailType; candidate: Candidate }>();
  const offer = (entry: TailEntry, type: TailType, confidence: number): void => {
    const before = found.get(entry.word);
    if (
      !before ||
      RANK[type] < RANK[before.type] ||
      (type === before.type && confidence > before.candidate.confidence)
    )
      found.set(entry.word, { type, candidate: { entry, confidence } });
  };
  const tails = variants.map(rhymeTail);
  tails.forEach((tail, variant) => {
    if (!tail) return;
    const weight = variant === 0 ? 1 : LATER_VARIANT;
    // Each group is ordered most frequent first, so its first `limit` words are all that can be listed.
    let taken = 0;
    for (const entry of index.byTail.get(tail.join(' ')) ?? []) {
      if (taken >= limit) break;
      // A homophone sounds the same all through: it is no rhyme.
      if (entry.letters === self || entry.sounds.every((sound) => own.has(sound))) continue;
      offer(entry, 'perfect', CONFIDENCE.perfect * weight);
      taken++;
    }
    for (const near of nearTails(tail)) {
      const confidence =
        CONFIDENCE.near * weight * (near.split(' ').length === tail.length ? 1 : ONE_MORE_OR_LESS);
      taken = 0;
      for (const entry of index.byTail.get(near) ?? []) {
        if (taken >= limit) break;
        if (entry.letters === self) continue;
        offer(entry, 'near', confidence);
        taken++;
      }
    }
  });
  // Assonance is every other word with those vowels: the most frequent suffice, as the groups are so ordered.
  const rhymed = new Set(found.keys());
  tails.forEach((tail, variant) => {
    if (!tail) return;
    const confidence = CONFIDENCE.assonance * (variant === 0 ? 1 : LATER_VARIANT);
    let taken = 0;
    for (const entry of index.byVowels.get(vowelKey(tail)) ?? []) {
      if (taken >= limit) break;
      if (entry.letters === self || rhymed.has(entry.word)) continue;
      if (entry.sounds.every((sound) => own.has(sound))) continue;
      offer(entry, 'assonance', confidence);
      taken++;
    }
  });
  const lists: Record<TailType, Candidate[]> = { perfect: [], near: [], assonance: [] };
  for (const { type, candidate } of found.values()) lists[type].push(candidate);
  return {
    perfect: top(lists.perfect, 'perfect', limit),
    near: top(lists.near, 'near', limit),
    assonance: top(lists.assonance, 'assonance', limit),
  };
}
