// Words that sound like the query (one phoneme apart), and matches of the last two to four syllables of a word
// or a phrase; both through indexes of whole pronunciations and of their trailing syllables, built once.
import type { MultiSyllableAnswer, RhymeResult, RhymeType } from '../model.js';
import type { Commonness } from './common.js';
import type { Frequencies } from './frequencies.js';
import {
  hasStress,
  isVowel,
  nearTails,
  stressedTails,
  stripStress,
  syllableCount,
  tailFromVowel,
  vowelKey,
} from './phonemes.js';
import { dictionaryWord, lettersOf, type Pronunciations } from './pronunciations.js';
import { ITEMS_PER_STEP } from './staged.js';
import {
  everyWord,
  normaliseQuery,
  PAGE,
  resultOf,
  singable,
  Taking,
  type Candidate,
  type RhymeIndex,
  type Shown,
  type TailEntry,
} from './rhymes.js';

export const DEPTHS = [2, 3, 4] as const;
export type Depth = (typeof DEPTHS)[number];

/** A word's pronunciation with where it is stressed. */
export interface SoundEntry extends TailEntry {
  /** per vowel, "1" when stressed (primary or secondary), else "0" */
  stresses: string;
}

export interface SoundIndex {
  /** a whole pronunciation without stress → its words, most frequent first */
  bySound: Map<string, SoundEntry[]>;
  /** per depth: the phonemes from that many vowels before the end → the words, most frequent first */
  byTrailing: Map<Depth, Map<string, SoundEntry[]>>;
  /** the phonemes of the dictionary, for the one-phoneme variants of a query */
  phonemes: string[];
}

/** Builds the sound index, pausing every few thousand words. */
export function* soundSteps(
  data: Pronunciations,
  frequencies: Frequencies,
  ranked: readonly string[],
): Generator<void, SoundIndex, void> {
  const bySound = new Map<string, SoundEntry[]>();
  const byTrailing = new Map<Depth, Map<string, SoundEntry[]>>(DEPTHS.map((d) => [d, new Map()]));
  const phonemes = new Set<string>();
  const push = (map: Map<string, SoundEntry[]>, key: string, entry: SoundEntry): void => {
    const list = map.get(key);
    if (list) {
      if (list.at(-1)?.word !== entry.word) list.push(entry);
    } else map.set(key, [entry]);
  };
  for (const [order, word] of ranked.entries()) {
    if ((order + 1) % ITEMS_PER_STEP === 0) yield;
    const variants = data.byWord.get(word) ?? [];
    const sounds = variants.map((v) => v.map(stripStress).join(' '));
    variants.forEach((variant, i) => {
      const tail = variant.map(stripStress);
      for (const p of tail) phonemes.add(p);
      const entry: SoundEntry = {
        word,
        letters: lettersOf(word),
        tail,
        syllables: syllableCount(variant),
        order,
        frequency: frequencies.perMillion(word),
        sounds,
        stresses: stressesOf(variant),
      };
      push(bySound, sounds[i] as string, entry);
      for (const depth of DEPTHS) {
        const trailing = tailFromVowel(variant, depth);
        if (trailing) push(byTrailing.get(depth) as Map<string, SoundEntry[]>, trailing.join(' '), entry);
      }
    });
  }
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
  return singable([...found.values()], commonness, commonness.isCommon(word), limit).map((c) =>
    resultOf(c, 'sounds-like'),
  );
}

/** Whether each vowel carries a stress, as one text ("10" for money): primary and secondary alike. */
export function stressesOf(phonemes: readonly string[]): string {
  let out = '';
  for (const p of phonemes) if (isVowel(p)) out += p.endsWith('1') || p.endsWith('2') ? '1' : '0';
  return out;
}

const primaryStresses = (phonemes: readonly string[]): number[] => {
  const at: number[] = [];
  let vowel = 0;
  for (const p of phonemes) {
    if (!isVowel(p)) continue;
    if (p.endsWith('1')) at.push(vowel);
    vowel++;
  }
  return at;
};

/**
 * How deep "auto" goes: the syllables from the last main stress on, at least 2 and at most 4; for a phrase,
 * from its last two main stresses on, so that both are rhymed ("broken heart": 3).
 */
function autoDepth(phonemes: readonly string[], phrase: boolean): Depth {
  const count = syllableCount(phonemes);
  const stresses = primaryStresses(phonemes);
  const from = phrase && stresses.length >= 2 ? stresses.at(-2) : stresses.at(-1);
  const fromStress = from === undefined ? 1 : count - from;
  return Math.max(2, Math.min(4, fromStress)) as Depth;
}

/** A phrase's confidence below a word that matches as far: two words are sung less tightly than one. */
const PHRASE = 0.9;
/** A phrase whose first word only shares the vowels of the query's is further still. */
const PHRASE_ASSONANT = 0.8;
/** A word whose last syllables sound the same but are stressed elsewhere (money, company). */
const MISALIGNED = 0.75;
/** The same syllables a consonant apart, stressed as the query's. */
const NEAR = 0.8;
/** The last word's own rhymes, broader than a match of so many syllables. */
const BROADER = 0.7;
/** Words tried on each side of a phrase. */
const PHRASE_SIDE = 12;

/**
 * Two-word phrases rhyming with the query's last two words on both their stressed syllables: a rhyme of the
 * word before the last from its main stress on (else a word with its vowels there), then a rhyme of the last word
 * with as many syllables before its stress ("broken heart": token start, open part). None when the depth does not
 * start at the main stress of the word before the last.
 */
function phraseRhymes(
  data: Pronunciations,
  rhymes: RhymeIndex,
  commonness: Commonness,
  spelled: readonly string[],
  depth: number,
  limit: number,
  shown: Shown,
): RhymeResult[] {
  if (spelled.length < 2 || limit <= 0) return [];
  const first = data.byWord.get(spelled.at(-2) as string)?.[0];
  const last = data.byWord.get(spelled.at(-1) as string)?.[0];
  if (!first || !last) return [];
  const firstTails = stressedTails(first);
  const lastTails = stressedTails(last);
  if (!firstTails || !lastTails) return [];
  const firstSyllables = syllableCount(firstTails.primary);
  if (firstSyllables + syllableCount(last) !== depth || !hasStress(first) || !hasStress(last)) return [];
  const own = new Set(spelled.map(lettersOf));
  // Most frequent first within each list, common words before uncommon ones.
  const side = (
    lists: readonly (readonly TailEntry[] | undefined)[],
    fits: (entry: TailEntry) => boolean,
  ): { entry: TailEntry; tier: number; isCommon: boolean }[] => {
    const out: { entry: TailEntry; tier: number; isCommon: boolean }[] = [];
    const seen = new Set<string>();
    lists.forEach((list, tier) => {
      const taking = new Taking(PHRASE_SIDE, commonness, shown);
      for (const entry of list ?? []) {
        if (taking.full || out.length >= PHRASE_SIDE * 2) break;
        if (own.has(entry.letters) || seen.has(entry.word) || !fits(entry)) continue;
        // Each word carries a stressed syllable of the rhyme, which a pronoun, a preposition or an auxiliary is
        // not sung with: "we comb", "moment for".
        if (commonness.functionWord(entry.word)) continue;
        const isCommon = taking.take(entry.word);
        if (isCommon === null) continue;
        seen.add(entry.word);
        out.push({ entry, tier, isCommon });
      }
    });
    return out
      .sort((a, b) => Number(b.isCommon) - Number(a.isCommon) || a.tier - b.tier)
      .slice(0, PHRASE_SIDE);
  };
  const firstKey = firstTails.primary.join(' ');
  const starts = side(
    [rhymes.byTail.get(firstKey), rhymes.byVowels.get(vowelKey(firstTails.primary))],
    (entry) => entry.tail.length > 0 && syllableCount(entry.tail) === firstSyllables,
  );
  const ends = side(
    [rhymes.byTail.get(lastTails.primary.join(' '))],
    (entry) => entry.syllables === syllableCount(last),
  );
  const pairs: { start: (typeof starts)[number]; end: (typeof ends)[number]; rank: number }[] = [];
  starts.forEach((start, i) => {
    ends.forEach((end, j) => {
      if (end.entry.word !== start.entry.word) pairs.push({ start, end, rank: i + j });
    });
  });
  // Common pairs first; then along the diagonals, so that the first phrases vary both words.
  pairs.sort(
    (a, b) =>
      Number(b.start.isCommon && b.end.isCommon) - Number(a.start.isCommon && a.end.isCommon) ||
      a.rank - b.rank,
  );
  return pairs.slice(0, limit).map(({ start, end }) => ({
    word: `${start.entry.word} ${end.entry.word}`,
    syllables: start.entry.syllables + end.entry.syllables,
    confidence: start.tier === 0 ? PHRASE : PHRASE_ASSONANT,
    rhymeType: start.tier === 0 ? 'perfect' : 'assonance',
    isCommon: start.isCommon && end.isCommon,
    matchedSyllables: depth,
  }));
}

const rounded = (confidence: number): number => Math.round(confidence * 1000) / 1000;

export function findMultiSyllable(
  data: Pronunciations,
  index: SoundIndex,
  rhymes: RhymeIndex,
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
  const known = spelled as string[];
  // A phrase sounds as its words one after another.
  const phonemes = known.flatMap((w) => data.byWord.get(w)?.[0] ?? []);
  const querySyllableCount = syllableCount(phonemes);
  const syllables = depth === 'auto' ? autoDepth(phonemes, known.length > 1) : depth;
  const own = new Set(known.map(lettersOf));
  const results: RhymeResult[] = [];
  const taken = new Set<string>();
  const queryCommon = known.length > 1 || commonness.isCommon(known[0] as string);
  // What no one sings as a word waits behind every tier, and behind a page of words for a common query.
  const unsung: RhymeResult[] = [];
  const list = (candidates: readonly Candidate[], type: RhymeType, matched?: number): void => {
    const sung = singable(candidates, commonness, false, candidates.length);
    for (const candidate of sung) {
      const result = resultOf(candidate, type);
      const entry = matched === undefined ? result : { ...result, matchedSyllables: matched };
      const later = !candidate.isCommon && commonness.standing(candidate.entry.word) === 'unsung';
      (later ? unsung : results).push(entry);
    }
  };
  const lastRhymes = suggestions(words.at(-1) as string, limit);
  // A word's list holds fewer syllables than asked only where the answer says it answers more broadly; a
  // phrase's ends with its last word's own rhymes, as a line can end on one word.
  const fewest = known.length === 1 && querySyllableCount >= syllables ? syllables : 0;
  const broader = (least: number): void => {
    for (const result of lastRhymes) {
      if (taken.has(result.word) || own.has(lettersOf(result.word))) continue;
      if (result.syllables < Math.max(least, fewest)) continue;
      taken.add(result.word);
      results.push({ ...result, confidence: rounded(result.confidence * BROADER) });
    }
  };
  const misaligned: Candidate[] = [];
  const trailing = querySyllableCount >= syllables ? tailFromVowel(phonemes, syllables) : null;
  if (trailing) {
    // The same sounds stressed as the query's: from the stressed syllable asked for, not merely its vowels.
    const pattern = stressesOf(phonemes).slice(-syllables);
    const bySyllables = index.byTrailing.get(syllables);
    const matches: Candidate[] = [];
    const taking = new Taking(limit, commonness, shown);
    const other = new Taking(limit, commonness, shown);
    for (const entry of bySyllables?.get(trailing.join(' ')) ?? []) {
      if (taking.full && other.full) break;
      if (own.has(entry.letters) || taken.has(entry.word)) continue;
      const aligned = entry.stresses.endsWith(pattern);
      const isCommon = (aligned ? taking : other).take(entry.word);
      if (isCommon === null) continue;
      taken.add(entry.word);
      if (aligned) matches.push({ entry, confidence: 1, isCommon });
      else misaligned.push({ entry, confidence: MISALIGNED, isCommon });
    }
    list(matches.slice(0, limit), 'perfect', syllables);
    const phrases = phraseRhymes(
      data,
      rhymes,
      commonness,
      known,
      syllables,
      Math.min(limit - results.length, Math.ceil(limit / 2)),
      shown,
    );
    for (const phrase of phrases)
      if (!taken.has(phrase.word)) {
        taken.add(phrase.word);
        results.push(phrase);
      }
    // A word's own rhymes of as many syllables rhyme from its stress on, only an unstressed vowel apart before it
    // (tonight, delight): sung closer than a consonant apart.
    if (known.length === 1) broader(syllables);
    // Then the same syllables a consonant apart, stressed alike: money and tummy, summer and number.
    const plurals = new Set([...own].flatMap((letters) => [`${letters}s`, `${letters}es`]));
    const near: Candidate[] = [];
    const nearTaking = new Taking(limit, commonness, shown);
    for (const key of nearTails(trailing)) {
      if (nearTaking.full) break;
      for (const entry of bySyllables?.get(key) ?? []) {
        if (nearTaking.full) break;
        if (own.has(entry.letters) || taken.has(entry.word) || !entry.stresses.endsWith(pattern)) continue;
        // The query's own plural sounds a consonant apart, but says the same.
        if (plurals.has(entry.letters)) continue;
        const isCommon = nearTaking.take(entry.word);
        if (isCommon === null) continue;
        taken.add(entry.word);
        near.push({ entry, confidence: NEAR, isCommon });
      }
    }
    list(singable(near, commonness, false, limit), 'near', syllables);
  }
  // Then what matches less: the same sounds stressed elsewhere, then the rhymes of the last word.
  list(misaligned, 'near');
  broader(0);
  if (!queryCommon || results.length >= PAGE) results.push(...unsung);
  results.splice(limit);
  // A query shorter than the depth is answered more broadly: without its phonemes the answer says so.
  return querySyllableCount >= syllables
    ? { results, syllables, querySyllableCount, queryPhonemes: phonemes }
    : { results, syllables, querySyllableCount };
}
