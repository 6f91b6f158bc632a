// Idioms from WordNet: its multi-word entries of three or more words, and its two-word verb and adverb phrases
// ("kick the bucket", "by heart"); two-word noun compounds ("heart attack") are names of things, not idioms.
// Built once, in the order answers list them, so a search only walks the list.
import { normaliseKeyword, startsAWord } from './keyword.js';
import type { WordNet, WordNetPos } from './wordnet.js';

export interface Idiom {
  phrase: string;
  meaning: string;
}

export type IdiomIndex = readonly Idiom[];

const PHRASE_POS: ReadonlySet<WordNetPos> = new Set(['v', 'r']);

/** The gloss up to its first sentence: WordNet parts alternative wordings with ";". */
export const firstSentence = (definition: string): string => definition.split(';')[0]?.trim() ?? '';

export function buildIdiomIndex(wordnet: WordNet): IdiomIndex {
  const found: (Idiom & { senses: number })[] = [];
  for (const [lemma, entries] of wordnet.index) {
    const words = lemma.split(' ').length;
    if (words < 2) continue;
    const kept = words >= 3 ? entries : entries.filter((entry) => PHRASE_POS.has(entry.pos));
    if (kept.length === 0) continue;
    const commonest = [...kept].sort((a, b) => b.tagged - a.tagged)[0];
    const offset = commonest?.offsets[0];
    const synset = commonest && offset !== undefined ? wordnet.synset(commonest.pos, offset) : null;
    if (!synset) continue;
    const meaning = firstSentence(synset.definition);
    if (meaning === '') continue;
    const senses = kept.reduce((sum, entry) => sum + entry.offsets.length, 0);
    found.push({ phrase: lemma.toLowerCase(), meaning, senses });
  }
  found.sort(
    (a, b) =>
      b.senses - a.senses ||
      a.phrase.length - b.phrase.length ||
      (a.phrase < b.phrase ? -1 : a.phrase > b.phrase ? 1 : 0),
  );
  return found.map(({ phrase, meaning }) => ({ phrase, meaning }));
}

/** The idioms that hold the keyword at a word's start, most senses first, then shorter first. */
export function searchIdioms(
  index: IdiomIndex,
  keyword: string,
  limit: number,
  shown: (phrase: string) => boolean = () => true,
): Idiom[] {
  const wanted = normaliseKeyword(keyword);
  const answer: Idiom[] = [];
  for (const idiom of index) {
    if (answer.length >= limit) break;
    if (startsAWord(idiom.phrase, wanted) && shown(idiom.phrase)) answer.push(idiom);
  }
  return answer;
}
