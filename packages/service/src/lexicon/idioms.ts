// Idioms from WordNet: its verb, adverb and adjective phrases ("kick the bucket", "by heart", "at sea"), and its
// longer noun entries whose words are linked ("heart and soul"); noun compounds ("heart attack", "rock sea bass")
// and names ("Sea of Japan") are names of things, not idioms.
// Built once, in the order answers list them, so a search only walks the list.
import { baseForms } from './base-forms.js';
import { holdsWord, normaliseKeyword } from './keyword.js';
import { ITEMS_PER_STEP } from './staged.js';
import type { WordNet, WordNetPos } from './wordnet.js';

export interface Idiom {
  phrase: string;
  meaning: string;
}

export type IdiomIndex = readonly Idiom[];

const PHRASE_POS: ReadonlySet<WordNetPos> = new Set(['v', 'r', 'a']);
/**
 * A longer noun entry is a saying when its words are linked ("heart and soul", "labour of love"); without such
 * a word it names a thing ("rock sea bass", "dead sea scrolls").
 */
const LINKING = new Set(
  'a an the of and or but in on at to for from with by as into out up off over under than no not nor its one'.split(
    ' ',
  ),
);

/**
 * Lexicographer files of things named, not said: noun.animal, noun.body, noun.object, noun.plant, noun.relation,
 * noun.shape, noun.substance ("atrium of the heart", "lily of the valley", "cream of tartar", "east by north").
 * Foods and artefacts stay, as they hold sayings ("hair of the dog", "bed of roses").
 */
const NAMING_FILES = new Set([5, 8, 17, 20, 24, 25, 27]);

/** The gloss up to its first sentence: WordNet parts alternative wordings with ";". */
export const firstSentence = (definition: string): string => definition.split(';')[0]?.trim() ?? '';

/** Builds the sayings, pausing every few thousand lemmas (see staged.ts). */
export function* idiomSteps(wordnet: WordNet): Generator<void, IdiomIndex, void> {
  const found: (Idiom & { senses: number })[] = [];
  let read = 0;
  for (const [lemma, entries] of wordnet.index) {
    if (++read % ITEMS_PER_STEP === 0) yield;
    const words = lemma.split(' ').length;
    if (words < 2) continue;
    const linked = lemma.split(' ').some((word) => LINKING.has(word));
    const kept = entries.filter((entry) => PHRASE_POS.has(entry.pos) || (words >= 3 && linked));
    if (kept.length === 0) continue;
    const commonest = [...kept].sort((a, b) => b.tagged - a.tagged)[0];
    const offset = commonest?.offsets[0];
    const synset = commonest && offset !== undefined ? wordnet.synset(commonest.pos, offset) : null;
    // A name ("Sea of Japan", "City of Brotherly Love") is no saying, nor is what names a thing of the body, a
    // plant or the like.
    if (
      !synset ||
      NAMING_FILES.has(synset.lexFile) ||
      synset.pointers.some((p) => p.symbol === '@i') ||
      synset.words.every((w) => w !== w.toLowerCase())
    )
      continue;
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

/**
 * The idioms that hold the keyword as whole words, or a lemma it is an inflection of ("seas" finds "at sea"),
 * most senses first, then shorter first.
 */
export function searchIdioms(
  index: IdiomIndex,
  keyword: string,
  limit: number,
  shown: (phrase: string) => boolean = () => true,
): Idiom[] {
  const wanted = normaliseKeyword(keyword);
  const forms = [wanted];
  if (!wanted.includes(' '))
    for (const { lemma } of baseForms(wanted)) if (!forms.includes(lemma)) forms.push(lemma);
  const answer: Idiom[] = [];
  for (const idiom of index) {
    if (answer.length >= limit) break;
    if (forms.some((form) => holdsWord(idiom.phrase, form)) && shown(idiom.phrase)) answer.push(idiom);
  }
  return answer;
}
