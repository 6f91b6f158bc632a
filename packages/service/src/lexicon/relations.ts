// The word lists of the thesaurus and the word tools, over WordNet, with the reverse indexes they need built
// once: adjectives that pertain to a noun, adjective–noun pairs in the glosses, and the multi-word lemmas each
// word is part of.
import { baseForms, lemmasOf as baseFormsIn } from './base-forms.js';
import { COMMON_RANKS } from './common.js';
import type { Frequencies } from './frequencies.js';
import type { Offensive } from './offensive.js';
import type { Pronunciations } from './pronunciations.js';
import { ITEMS_PER_STEP } from './staged.js';
import {
  capitalised,
  isInstance,
  isProper,
  linesOf,
  POS_FILES,
  type Synset,
  type WordNet,
  type WordNetPos,
} from './wordnet.js';

/** Words too plain to be worth suggesting from a gloss. */
const STOP = new Set(
  (
    'a an the of to in on at by for with from as and or but not no is are was were be been being it its this that ' +
    'these those which who whom whose what when where how than then so such very more most some any all each ' +
    'other one two has have had do does did can could may might will would shall should used use usually ' +
    'especially something someone person thing things way part kind type form made make often also into out up ' +
    'about over under between through their them they he she his her him you your we our us i me my'
  ).split(' '),
);

const GLOSS_WORD = /[a-z][a-z-]*/g;

export interface Relations {
  describes(word: string): string[];
  /** without the senses and members that `leaveOut` marks offensive, when given */
  associations(word: string, leaveOut?: Offensive): string[];
  family(word: string, leaveOut?: Offensive): string[];
}

/** The members of the synsets a pointer of the given symbols leads to, in pointer order. */
function targets(
  wordnet: WordNet,
  synset: Synset,
  symbols: ReadonlySet<string>,
  leaveOut?: Offensive,
): string[] {
  const out: string[] = [];
  for (const pointer of synset.pointers) {
    if (!symbols.has(pointer.symbol)) continue;
    const target = wordnet.synset(pointer.pos, pointer.offset);
    if (!target) continue;
    const words = pointer.target > 0 ? [target.words[pointer.target - 1] ?? ''] : target.words;
    for (const word of words)
      if (word !== '' && !leaveOut?.sense(target.pos, target.offset, word)) out.push(word);
  }
  return out;
}

/** Unique, in first-seen order, without the word itself and ignoring case. */
function unique(words: Iterable<string>, self: string): string[] {
  const seen = new Set([self.toLowerCase()]);
  const out: string[] = [];
  for (const word of words) {
    const key = word.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(word);
  }
  return out;
}

const MEMBER_SYMBOLS = new Set(['%p', '%m', '%s', '#p', '#m', '#s', '-c']);
const WHOLES = new Set(['#p', '#m', '#s']);
const PARTS = new Set(['%p', '%m', '%s']);
/** Other parts of a whole the word is part of, per whole: the hydrosphere's ocean beside its sea, not every part. */
const CO_PARTS = 12;
/** Words defined in terms of the word, kept for one list: the ones a writer knows. */
const DEFINED_BY = 40;
/** The senses of a lemma that count as what it chiefly means, by their place in WordNet's order. */
const LEADING_SENSES = { 0: true, 1: true };

interface Defined {
  lemma: string;
  pos: WordNetPos;
  offset: number;
}
const ATTRIBUTE = new Set(['=']);
const DERIVED = new Set(['+', '\\', '<']);
/** Compounds read for one list of associations: more than any list shows. */
const NEIGHBOURS = 200;
const SEE_ALSO = new Set(['&', '^', '$']);
const TOPIC = ';c';
const FORMS = new Set(['+', '\\', '<', '=']);

/**
 * Whether two words share a root: they begin alike for all but the last few letters of the shorter
 * (decide, decision; sea, seaman), at least two letters.
 */
function sharesRoot(word: string, other: string): boolean {
  const shorter = Math.min(word.length, other.length);
  const wanted = Math.max(2, Math.min(shorter - 1, 4));
  let same = 0;
  while (same < shorter && word[same] === other[same]) same++;
  return same >= wanted;
}

/** Builds the relations, pausing every few thousand lines (see staged.ts). */
export function* relationSteps(
  wordnet: WordNet,
  pronunciations: Pronunciations,
  frequencies: Frequencies,
): Generator<void, Relations, void> {
  let read = 0;
  const pertaining = new Map<number, string[]>();
  const glossPairs = new Map<string, Map<string, number>>();
  const multiWord = new Map<string, string[]>();
  // For each word, the one-word lemmas whose definitions use it ("beach", "tide" and "coast" are defined by "sea").
  // Kept as places in one table: millions of small records would cost the start-up more in collection than in work.
  const definedBy = new Map<string, number[]>();
  const defined: Defined[] = [];
  const adjectives = new Set<string>();
  for (const [lemma, entries] of wordnet.index) {
    if (++read % ITEMS_PER_STEP === 0) yield;
    if (entries.some((e) => e.pos === 'a')) adjectives.add(lemma);
    if (!lemma.includes(' ')) continue;
    for (const part of new Set(lemma.split(' '))) {
      const list = multiWord.get(part);
      if (list) list.push(lemma);
      else multiWord.set(part, [lemma]);
    }
  }
  const addPair = (noun: string, adjective: string): void => {
    let counts = glossPairs.get(noun);
    if (!counts) glossPairs.set(noun, (counts = new Map()));
    counts.set(adjective, (counts.get(adjective) ?? 0) + 1);
  };
  for (const pos of Object.keys(POS_FILES) as WordNetPos[]) {
    for (const line of linesOf(wordnet.dataFile(pos))) {
      if (++read % ITEMS_PER_STEP === 0) yield;
      if (line === '' || line.startsWith(' ')) continue;
      const bar = line.indexOf(' | ');
      // The header opens "offset lexfile type count", the members follow, each with its lexical id.
      const wordCount = parseInt(line.slice(14, 16), 16);
      const members: string[] = [];
      for (let i = 0, at = 17; i < wordCount && at > 0; i++) {
        const end = line.indexOf(' ', at);
        members.push(line.slice(at, end));
        at = line.indexOf(' ', end + 1) + 1;
      }
      if (pos === 'a') {
        // Adjectives that pertain to a noun ("cardiac" to "heart") point at it with "\".
        const fields = line.slice(0, bar).split(' ');
        const words = members.map((w) => w.replace(/_/g, ' '));
        let at = 4 + wordCount * 2;
        const pointerCount = Number(fields[at++]);
        for (let i = 0; i < pointerCount; i++, at += 4) {
          if (fields[at] !== '\\' || fields[at + 2] !== 'n') continue;
          const offset = Number(fields[at + 1]);
          const list = pertaining.get(offset) ?? [];
          list.push(...words.map((w) => w.replace(/\(\w+\)$/, '')));
          pertaining.set(offset, list);
        }
      }
      if (bar < 0) continue;
      // The definition, then its quoted examples, which use words in passing.
      const text = line.slice(bar + 3).toLowerCase();
      const quote = text.search(/;\s*"/);
      const definition = (quote < 0 ? text : text.slice(0, quote)).match(GLOSS_WORD) ?? [];
      const examples = quote < 0 ? [] : (text.slice(quote).match(GLOSS_WORD) ?? []);
      for (const gloss of [definition, examples])
        for (let i = 1; i < gloss.length; i++) {
          const adjective = gloss[i - 1] as string;
          if (adjectives.has(adjective) && !STOP.has(adjective)) addPair(gloss[i] as string, adjective);
        }
      // Only the words a list of associations shows are indexed, so the index stays small and quick to build.
      const offset = Number(line.slice(0, 8));
      const first = defined.length;
      for (const member of members) {
        const lemma = pos === 'a' ? member.replace(/\(\w+\)$/, '') : member;
        if ((frequencies.rank(lemma) ?? COMMON_RANKS) < COMMON_RANKS && /^[a-z]+$/.test(lemma))
          defined.push({ lemma, pos, offset });
      }
      const last = defined.length;
      const defining = last === first ? [] : new Set(definition.filter((token) => !STOP.has(token)));
      for (const token of defining) {
        let list = definedBy.get(token);
        if (!list) definedBy.set(token, (list = []));
        for (let at = first; at < last; at++) list.push(at);
      }
    }
  }

  const senses = (word: string): Synset[] =>
    wordnet
      .entries(word)
      .flatMap((entry) => entry.offsets.map((offset) => wordnet.synset(entry.pos, offset)))
      .filter((s): s is Synset => s !== null);
  const known = (word: string): boolean =>
    pronunciations.byWord.has(word) || frequencies.perMillion(word) !== undefined || wordnet.index.has(word);
  const taggedSenses = (word: string): number =>
    (wordnet.index.get(word) ?? []).reduce((sum, entry) => sum + entry.tagged, 0);
  // WordNet lists "after" and "world" as adjectives too, but they are met far more often as another part of speech.
  const chieflyAdjective = (word: string): boolean => {
    const entries = wordnet.index.get(word) ?? [];
    const adjective = entries.find((entry) => entry.pos === 'a');
    return adjective !== undefined && entries.every((entry) => entry.tagged <= adjective.tagged);
  };
  const frequent = (word: string): boolean => (frequencies.rank(word) ?? COMMON_RANKS) < COMMON_RANKS;

  // A form WordNet lacks ("seas") is read as the lemmas it is an inflection of, which it lists first; so is
  // any inflected form, where the whole family is asked ("loved" is an adjective of its own, and of love's family).
  const lemmasOf = (word: string, always: boolean): string[] =>
    wordnet.index.has(word) && !always
      ? [word]
      : [word, ...new Set(baseFormsIn(wordnet, word).map(({ lemma }) => lemma))];
  const byLemma =
    (list: (word: string, leaveOut?: Offensive, inflected?: boolean) => string[], always: boolean) =>
    (word: string, leaveOut?: Offensive): string[] => {
      const [, ...lemmas] = lemmasOf(word, always);
      if (lemmas.length === 0) return list(word, leaveOut);
      const own = wordnet.index.has(word) ? list(word, leaveOut, true) : [];
      return unique([...own, ...lemmas, ...lemmas.flatMap((lemma) => list(lemma, leaveOut))], word);
    };

  const relations = {
    describes(word) {
      const nouns = senses(word).filter((s) => s.pos === 'n');
      const fromAttributes = nouns.flatMap((s) => targets(wordnet, s, ATTRIBUTE));
      const fromPertainyms = nouns.flatMap((s) => pertaining.get(s.offset) ?? []);
      const inGlosses = [...(glossPairs.get(word) ?? new Map<string, number>())]
        .sort((a, b) => b[1] - a[1])
        .map(([adjective]) => adjective);
      const adjectives = unique([...fromAttributes, ...fromPertainyms, ...inGlosses], word).filter(
        chieflyAdjective,
      );
      // Words a writer knows first ("cardiac" before "cardiopulmonary"), each part in the order found.
      return [...adjectives.filter(frequent), ...adjectives.filter((adjective) => !frequent(adjective))];
    },
    associations(word, leaveOut) {
      // The dictionary's own relations, not the words of its glosses: parts and wholes, the other parts of those
      // wholes, similar and see-also terms, related forms, and the words it defines ("tide" is "the rise and fall
      // of the sea"); the ones a writer knows first; then the compounds the word is part of, the ones met most
      // often first.
      const synsets = senses(word).filter((s) => !isInstance(s) && !leaveOut?.sense(s.pos, s.offset, word));
      const coParts = synsets.flatMap((s) =>
        s.pointers
          .filter((p) => WHOLES.has(p.symbol))
          .map((p) => wordnet.synset(p.pos, p.offset))
          .filter((whole): whole is Synset => whole !== null)
          .flatMap((whole) => targets(wordnet, whole, PARTS, leaveOut).slice(0, CO_PARTS)),
      );
      // Only where that sense is among the lemma's first: "tide" is chiefly the sea's rise, "head" is not a sea.
      const defining = [word, ...inflections(word)]
        .flatMap((form) => (definedBy.get(form) ?? []).map((at) => defined[at] as Defined))
        .filter(
          ({ lemma, pos, offset }) =>
            frequent(lemma) &&
            (wordnet
              .entries(lemma)
              .find((entry) => entry.pos === pos)
              ?.offsets.indexOf(offset) ?? -1) in LEADING_SENSES &&
            !leaveOut?.sense(pos, offset, lemma),
        )
        .map(({ lemma }) => lemma);
      // A word the word's own definitions use is left to the relations: a gloss is no list of associations.
      const ownGloss = new Set(synsets.flatMap((s) => s.definition.toLowerCase().match(GLOSS_WORD) ?? []));
      const definedWords = unique(defining, word)
        .filter((lemma) => !ownGloss.has(lemma) && !senses(lemma).every(isProper))
        .sort((a, b) => (frequencies.rank(a) ?? COMMON_RANKS) - (frequencies.rank(b) ?? COMMON_RANKS))
        .slice(0, DEFINED_BY);
      const related = unique(
        [
          ...synsets.flatMap((s) => targets(wordnet, s, MEMBER_SYMBOLS, leaveOut)),
          ...coParts,
          ...synsets.flatMap((s) => targets(wordnet, s, SEE_ALSO, leaveOut)),
          ...synsets.flatMap((s) => targets(wordnet, s, FORMS, leaveOut)),
          ...definedWords,
        ].filter((w) => !capitalised(w)),
        word,
      );
      // The topic a sense is filed under is a label ("physiology" for fire), though at times a fair association
      // ("music" for chord): listed after the relations, by its name only ("cooking", not also "preparation").
      const topics = synsets.flatMap((s) =>
        s.pointers
          .filter((p) => p.symbol === TOPIC)
          .map((p) => wordnet.synset(p.pos, p.offset)?.words[0] ?? '')
          .filter((w) => w !== '' && !capitalised(w)),
      );
      const neighbours: string[] = [];
      const ranked = (multiWord.get(word) ?? [])
        .map((lemma, at) => ({ lemma, at, tagged: taggedSenses(lemma) }))
        .sort((a, b) => b.tagged - a.tagged || a.at - b.at);
      // "the" is part of thousands: reading the senses of those a list can show is enough.
      for (const { lemma } of ranked) {
        if (neighbours.length >= NEIGHBOURS) break;
        if (!senses(lemma).every(isProper)) neighbours.push(lemma);
      }
      return unique(
        [...related.filter(frequent), ...related.filter((w) => !frequent(w)), ...topics, ...neighbours],
        word,
      );
    },
    family(word, leaveOut, inflected = false) {
      // Derivations of the word itself (not of its synonyms) that keep its root: "beautify", not "stun"; an
      // offensive sense's derivations only where the settings allow them.
      const derived = senses(word)
        .filter((synset) => !leaveOut?.sense(synset.pos, synset.offset, word))
        .flatMap((synset) =>
          synset.pointers
            .filter(
              (p) =>
                DERIVED.has(p.symbol) && p.target > 0 && synset.words[p.source - 1]?.toLowerCase() === word,
            )
            .map((p) => {
              const target = wordnet.synset(p.pos, p.offset);
              const member = target?.words[p.target - 1];
              return target && member && !leaveOut?.sense(target.pos, target.offset, member) ? member : '';
            })
            .filter((w) => w !== '' && sharesRoot(word, w.toLowerCase())),
        );
      // An inflection by WordNet's rules or a word of its own ("lovely"), not a name spelled so ("sealy"); of a
      // word that is itself an inflection, only one met often: "buildings" is sung, "runnings" and "lovings" not.
      const forms = inflections(word).filter(
        (form) =>
          known(form) &&
          (wordnet.index.has(form) ||
            (baseForms(form).some(({ lemma }) => lemma === word) && (!inflected || frequent(form)))),
      );
      return unique([...forms, ...derived], word);
    },
  } satisfies Relations;
  return {
    ...relations,
    associations: byLemma(relations.associations, false),
    family: byLemma(relations.family, true),
  };
}

/** Regular inflections of a word; only those the word data knows are kept by the caller. */
export function inflections(word: string): string[] {
  if (!/^[a-z]+$/.test(word) || word.length < 2) return [];
  const last = word.at(-1) as string;
  const consonantY = /[^aeiou]y$/.test(word);
  const sibilant = /(s|x|z|ch|sh)$/.test(word);
  const silentE = last === 'e';
  const doubled = /[^aeiou][aeiou][bdgklmnprt]$/.test(word) ? word + last : word;
  const stem = silentE ? word.slice(0, -1) : word;
  return [
    consonantY ? `${word.slice(0, -1)}ies` : sibilant ? `${word}es` : `${word}s`,
    consonantY ? `${word.slice(0, -1)}ied` : silentE ? `${word}d` : `${doubled}ed`,
    silentE ? `${stem}ing` : `${doubled}ing`,
    consonantY ? `${word.slice(0, -1)}ier` : silentE ? `${word}r` : `${doubled}er`,
    consonantY ? `${word.slice(0, -1)}iest` : silentE ? `${word}st` : `${doubled}est`,
    consonantY ? `${word.slice(0, -1)}ily` : `${word}ly`,
  ];
}
