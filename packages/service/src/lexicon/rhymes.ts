// Perfect, near and assonant rhymes over the pronouncing dictionary, found through one index built once: every
// distinct rhyming part, grouped by its vowels.
import type { RhymeResult, RhymeSuggestions, RhymeType } from '../model.js';
import type { Commonness } from './common.js';
import type { Frequencies } from './frequencies.js';
import { hasStress, nearTails, stressedTails, stripStress, syllableCount, vowelKey } from './phonemes.js';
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
  /** every pronunciation of the word, without stress, each as one text */
  sounds: string[];
}

export interface RhymeIndex {
  /** a rhyming part from the main stress → the words that end so; each list most frequent first */
  byTail: Map<string, TailEntry[]>;
  /** a rhyming part from a secondary stress after the main one ("body" of "somebody") → its words, so ordered */
  bySecondary: Map<string, TailEntry[]>;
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
  const bySecondary = new Map<string, TailEntry[]>();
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
    const letters = lettersOf(word);
    const keys = new Set<string>();
    const secondaryKeys = new Set<string>();
    for (const phonemes of variants) {
      // Words without a stressed vowel (a, the, to) make poor rhymes.
      const tails = hasStress(phonemes) ? stressedTails(phonemes) : null;
      if (!tails) continue;
      const entryOf = (tail: string[]): TailEntry => ({
        word,
        letters,
        tail,
        syllables: syllableCount(phonemes),
        order,
        frequency,
        sounds,
      });
      const key = tails.primary.join(' ');
      if (!keys.has(key)) {
        keys.add(key);
        const entry = entryOf(tails.primary);
        push(byTail, key, entry);
        push(byVowels, vowelKey(tails.primary), entry);
      }
      const secondary = tails.secondary?.join(' ');
      if (tails.secondary && secondary !== undefined && !secondaryKeys.has(secondary)) {
        secondaryKeys.add(secondary);
        push(bySecondary, secondary, entryOf(tails.secondary));
      }
    }
  });
  return { byTail, bySecondary, byVowels };
}

type TailType = Exclude<RhymeType, 'sounds-like'>;
const CONFIDENCE: Record<TailType, number> = { perfect: 1, near: 0.8, assonance: 0.6 };
/**
 * A rhyme where one side rhymes only on a secondary stress ("free" and "somebody", "shadow" and "no") is sung
 * weaker than one on both main stresses: a lower tier, below every rhyme on the main stress.
 */
const ON_SECONDARY = 0.85;
/** A rhyme found only through a later pronunciation of the query counts a little less. */
const LATER_VARIANT = 0.9;
/** A near rhyme by one consonant more or less is a little further than one by a similar consonant. */
const ONE_MORE_OR_LESS = 0.95;
const RANK: Record<TailType, number> = { perfect: 0, near: 1, assonance: 2 };

export interface Candidate {
  entry: TailEntry;
  confidence: number;
  isCommon: boolean;
}

/** Relevance: common words first, then confidence, then frequency, then the word. */
export const byRelevance = (a: Candidate, b: Candidate): number =>
  Number(b.isCommon) - Number(a.isCommon) || b.confidence - a.confidence || a.entry.order - b.entry.order;

/** Whether a word may be listed (the settings may leave out offensive words). */
export type Shown = (word: string) => boolean;
export const everyWord: Shown = () => true;

/**
 * Counts what is taken from one list of an index, in its order (most frequent first), for an answer of `limit`
 * words listed common ones first: it is full with `limit` common words, and takes an uncommon one only while
 * fewer than `limit` words are in, as one found later could not be listed.
 */
export class Taking {
  private common = 0;
  private uncommon = 0;

  constructor(
    private readonly limit: number,
    private readonly commonness: Commonness,
    private readonly shown: Shown = everyWord,
  ) {}

  get full(): boolean {
    return this.common >= this.limit;
  }

  /** Whether the word is common, or null when it cannot be listed. */
  take(word: string): boolean | null {
    if (!this.shown(word)) return null;
    if (this.commonness.isCommon(word)) {
      this.common++;
      return true;
    }
    if (this.common + this.uncommon >= this.limit) return null;
    this.uncommon++;
    return false;
  }
}

export function resultOf(candidate: Candidate, rhymeType: RhymeType): RhymeResult {
  const { entry } = candidate;
  return {
    word: entry.word,
    syllables: entry.syllables,
    confidence: Math.round(candidate.confidence * 1000) / 1000,
    rhymeType,
    isCommon: candidate.isCommon,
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

/** The first page of a list, as the panel shows it. */
export const PAGE = 20;

/**
 * A list in the order it is sung: common words, then rare ones, each by relevance; then letters, initialisms,
 * abbreviations and names, which a common word's list holds only behind a page of words, as a songwriter asking
 * for "love" wants no surnames among its few rhymes.
 */
export function singable(
  list: readonly Candidate[],
  commonness: Commonness,
  queryCommon: boolean,
  limit: number,
): Candidate[] {
  const words: Candidate[] = [];
  const unsung: Candidate[] = [];
  for (const c of list)
    (!c.isCommon && commonness.standing(c.entry.word) === 'unsung' ? unsung : words).push(c);
  words.sort(byRelevance);
  if (queryCommon && words.length < PAGE) return words.slice(0, limit);
  return [...words, ...unsung.sort(byRelevance)].slice(0, limit);
}

export function findRhymes(
  data: Pronunciations,
  index: RhymeIndex,
  commonness: Commonness,
  query: string,
  limit: number,
  shown: Shown = everyWord,
): RhymeSuggestions {
  const word = dictionaryWord(data, normaliseQuery(query));
  if (!word) return { perfect: [], near: [], assonance: [] };
  const variants = data.byWord.get(word) ?? [];
  const own = new Set(variants.map(soundOf));
  const self = lettersOf(word);
  // Per word, the best type it reaches over every pronunciation of both words.
  const found = new Map<string, { type: TailType; candidate: Candidate }>();
  const offer = (entry: TailEntry, type: TailType, confidence: number, isCommon: boolean): void => {
    const before = found.get(entry.word);
    if (
      !before ||
      RANK[type] < RANK[before.type] ||
      (type === before.type && confidence > before.candidate.confidence)
    )
      found.set(entry.word, { type, candidate: { entry, confidence, isCommon } });
  };
  const stressed = variants.map(stressedTails);
  const tails = stressed.map((t) => t?.primary ?? null);
  const perfectFrom = (list: readonly TailEntry[] | undefined, confidence: number): void => {
    // Each group is ordered most frequent first, so what it gives `Taking` is all that can be listed.
    const taking = new Taking(limit, commonness, shown);
    for (const entry of list ?? []) {
      if (taking.full) break;
      // A homophone sounds the same all through: it is no rhyme.
      if (entry.letters === self || entry.sounds.every((sound) => own.has(sound))) continue;
      const isCommon = taking.take(entry.word);
      if (isCommon !== null) offer(entry, 'perfect', confidence, isCommon);
    }
  };
  stressed.forEach((both, variant) => {
    if (!both) return;
    const weight = variant === 0 ? 1 : LATER_VARIANT;
    const key = both.primary.join(' ');
    perfectFrom(index.byTail.get(key), CONFIDENCE.perfect * weight);
    perfectFrom(index.bySecondary.get(key), ON_SECONDARY * weight);
    if (both.secondary) {
      const secondary = both.secondary.join(' ');
      perfectFrom(index.byTail.get(secondary), ON_SECONDARY * weight);
      perfectFrom(index.bySecondary.get(secondary), ON_SECONDARY * weight);
    }
  });
  tails.forEach((tail, variant) => {
    if (!tail) return;
    const weight = variant === 0 ? 1 : LATER_VARIANT;
    let taking: Taking;
    for (const near of nearTails(tail)) {
      const confidence =
        CONFIDENCE.near * weight * (near.split(' ').length === tail.length ? 1 : ONE_MORE_OR_LESS);
      taking = new Taking(limit, commonness, shown);
      for (const entry of index.byTail.get(near) ?? []) {
        if (taking.full) break;
        if (entry.letters === self) continue;
        const isCommon = taking.take(entry.word);
        if (isCommon !== null) offer(entry, 'near', confidence, isCommon);
      }
    }
  });
  // Assonance is every other word with those vowels: the most frequent suffice, as the groups are so ordered.
  const rhymed = new Set(found.keys());
  tails.forEach((tail, variant) => {
    if (!tail) return;
    const confidence = CONFIDENCE.assonance * (variant === 0 ? 1 : LATER_VARIANT);
    const taking = new Taking(limit, commonness, shown);
    for (const entry of index.byVowels.get(vowelKey(tail)) ?? []) {
      if (taking.full) break;
      if (entry.letters === self || rhymed.has(entry.word)) continue;
      if (entry.sounds.every((sound) => own.has(sound))) continue;
      const isCommon = taking.take(entry.word);
      if (isCommon !== null) offer(entry, 'assonance', confidence, isCommon);
    }
  });
  const lists: Record<TailType, Candidate[]> = { perfect: [], near: [], assonance: [] };
  for (const { type, candidate } of found.values()) lists[type].push(candidate);
  const queryCommon = commonness.isCommon(word);
  const top = (type: TailType): RhymeResult[] =>
    singable(lists[type], commonness, queryCommon, limit).map((c) => resultOf(c, type));
  return { perfect: top('perfect'), near: top('near'), assonance: top('assonance') };
}
