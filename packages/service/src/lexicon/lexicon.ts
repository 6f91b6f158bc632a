import { setImmediate as nextTurn } from 'node:timers/promises';

import type { LineEndRhyme, MultiSyllableAnswer, RhymeResult, RhymeSuggestions } from '../model.js';
import type { Lexicon, WordChoice } from '../services.js';
import { searchIdioms, type Idiom } from './idioms.js';
import { lineEndRhymes, stressPatterns } from './line-ends.js';
import type { WordData } from './load.js';
import { FUNCTION_WORD_RANKS } from './common.js';
import { everyWord, findRhymes, normaliseQuery, type Shown } from './rhymes.js';
import { findMultiSyllable, findSoundsLike, type Depth } from './sounds.js';
import { WordDataUnavailable } from './unavailable.js';
import { PART_OF_SPEECH, synonymsOf, type Synset } from './wordnet.js';

/** Lists of the word tools stop here: enough to choose from, small enough to send. */
const WORD_LIST_LIMIT = 100;
/** How long a step of the warm-up may hold up a call that arrives meanwhile. */
const WARM_SLICE_MS = 8;
/** Definitions looked up, kept for the next answer that lists the word; emptied when full. */
const DEFINITIONS_KEPT = 50_000;

/**
 * The sense that stands beside a word: WordNet's commonest one it spells in lower case and not as a symbol; for the
 * words spoken most, only one WordNet has seen in use, as it leaves out what they chiefly are ("he" is a pronoun
 * there only as helium, "may" a verb only as the hawthorn). A word it has seen used only as a symbol is chiefly
 * something else ("gee" seen only as the unit g): none.
 */
function senseOf(data: WordData, word: string): Synset | null {
  if ((data.frequencies.rank(word) ?? FUNCTION_WORD_RANKS) < FUNCTION_WORD_RANKS)
    return data.wordnet.senseInUse(word);
  return data.wordnet.seenOnlyAsSymbol(word) ? null : data.wordnet.commonestWordSense(word);
}

/** Which words may be listed: without vulgar words allowed, none of the offensive ones. */
const shownBy = (data: WordData, choice: WordChoice | undefined): Shown => {
  if (choice?.allowVulgar === true) return everyWord;
  const offensive = data.offensive();
  return (word) => !offensive.word(word);
};

/** The word tools over the process's word data; a failed read makes every call unavailable. */
export class DictionaryLexicon implements Lexicon {
  private data: Promise<WordData> | undefined;
  private readonly definitions = new Map<string, Pick<RhymeResult, 'partOfSpeech' | 'definition'>>();

  constructor(private readonly load: () => Promise<WordData>) {}

  private words(): Promise<WordData> {
    this.data ??= this.load().catch((error: unknown) => {
      console.error('[lexicon] the word data could not be read:', error);
      throw new WordDataUnavailable(error);
    });
    return this.data;
  }

  /** Part of speech and definition from WordNet's commonest sense of the word. */
  private defined(data: WordData, results: RhymeResult[]): RhymeResult[] {
    return results.map((result) => {
      let sense = this.definitions.get(result.word);
      if (!sense) {
        const synset = senseOf(data, result.word);
        sense = synset ? { partOfSpeech: PART_OF_SPEECH[synset.pos], definition: synset.definition } : {};
        if (this.definitions.size >= DEFINITIONS_KEPT) this.definitions.clear();
        this.definitions.set(result.word, sense);
      }
      return { ...result, ...sense };
    });
  }

  async warmUp(): Promise<void> {
    const data = await this.words().catch(() => null);
    if (!data) return;
    // The other indexes are built a few milliseconds at a time, so that look-ups asked meanwhile are answered
    // between; WordNet's whole index first, as the others are built over it.
    await data.wordnet.wholeIndex.warm(WARM_SLICE_MS);
    await nextTurn();
    data.wordnet.readSenseIndex();
    await nextTurn();
    data.prefixes();
    await data.sounds.warm(WARM_SLICE_MS);
    await data.relations.warm(WARM_SLICE_MS);
    await data.idioms.warm(WARM_SLICE_MS);
  }

  async suggestions(word: string, limit: number, choice?: WordChoice): Promise<RhymeSuggestions> {
    const data = await this.words();
    const lists = findRhymes(
      data.pronunciations,
      data.rhymes,
      data.common,
      word,
      limit,
      shownBy(data, choice),
    );
    return {
      perfect: this.defined(data, lists.perfect),
      near: this.defined(data, lists.near),
      assonance: this.defined(data, lists.assonance),
    };
  }

  async soundsLike(word: string, limit: number, choice?: WordChoice): Promise<RhymeResult[]> {
    const data = await this.words();
    const shown = shownBy(data, choice);
    return this.defined(
      data,
      findSoundsLike(data.pronunciations, data.sounds(), data.common, word, limit, shown),
    );
  }

  async multiSyllable(
    phrase: string,
    depth: Depth | 'auto',
    limit: number,
    choice?: WordChoice,
  ): Promise<MultiSyllableAnswer> {
    const data = await this.words();
    const shown = shownBy(data, choice);
    const answer = findMultiSyllable(
      data.pronunciations,
      data.sounds(),
      data.rhymes,
      data.common,
      (last, n) => findRhymes(data.pronunciations, data.rhymes, data.common, last, n, shown).perfect,
      phrase,
      depth,
      limit,
      shown,
    );
    return { ...answer, results: this.defined(data, answer.results) };
  }

  private async list(
    word: string,
    choice: WordChoice | undefined,
    pick: (data: WordData, word: string, allowVulgar: boolean) => string[],
  ): Promise<string[]> {
    const data = await this.words();
    const shown = shownBy(data, choice);
    const allowVulgar = choice?.allowVulgar === true;
    return pick(data, normaliseQuery(word), allowVulgar).filter(shown).slice(0, WORD_LIST_LIMIT);
  }

  wordFamily(word: string, choice?: WordChoice): Promise<string[]> {
    return this.list(word, choice, (data, w, allowVulgar) =>
      data.relations().family(w, allowVulgar ? undefined : data.offensive()),
    );
  }

  synonyms(word: string, choice?: WordChoice): Promise<string[]> {
    return this.list(word, choice, (data, w, allowVulgar) =>
      synonymsOf(data.wordnet, w, allowVulgar ? undefined : data.offensive()),
    );
  }

  adjectives(word: string, choice?: WordChoice): Promise<string[]> {
    return this.list(word, choice, (data, w) => data.relations().describes(w));
  }

  associations(word: string, choice?: WordChoice): Promise<string[]> {
    return this.list(word, choice, (data, w, allowVulgar) =>
      data.relations().associations(w, allowVulgar ? undefined : data.offensive()),
    );
  }

  async idioms(keyword: string, limit: number, choice?: WordChoice): Promise<Idiom[]> {
    const data = await this.words();
    return searchIdioms(data.idioms(), keyword, limit, shownBy(data, choice));
  }

  async completions(prefix: string, limit: number, choice?: WordChoice): Promise<string[]> {
    const data = await this.words();
    if (choice?.allowVulgar === true) return data.prefixes().complete(prefix, limit);
    const shown = shownBy(data, choice);
    // Room for the few offensive words a prefix may complete to.
    return data
      .prefixes()
      .complete(prefix, limit * 2)
      .filter((word) => shown(word.toLowerCase()))
      .slice(0, limit);
  }

  async lineEndRhymes(words: readonly string[]): Promise<Record<string, LineEndRhyme>> {
    return lineEndRhymes((await this.words()).pronunciations, words);
  }

  async stressPatterns(words: readonly string[]): Promise<Record<string, string>> {
    return stressPatterns((await this.words()).pronunciations, words);
  }
}
