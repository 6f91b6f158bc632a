import { beforeAll, describe, expect, test } from 'vitest';

import type { RhymeSuggestions } from '../model.js';
import { loadWordData, type WordData } from './load.js';
import { findRhymes } from './rhymes.js';

// The real dictionary and frequency list, read once for the file.
let data: WordData;
beforeAll(async () => {
  data = await loadWordData();
}, 60_000);

const rhymes = (word: string, limit = 500): RhymeSuggestions =>
  findRhymes(data.pronunciations, data.rhymes, data.common, word, limit);
const words = (list: { word: string }[]): string[] => list.map((r) => r.word);

describe('rhymes from the pronouncing dictionary', () => {
  test.each([
    ['love', ['glove', 'above', 'dove']],
    ['heart', ['art', 'apart']],
    ['night', ['light', 'bright']],
    ['together', ['weather', 'feather']],
    ['dont', ["won't"]],
    ['Love', ['glove']],
  ])('perfect rhymes of %s include %j', (query, expected) => {
    expect(words(rhymes(query).perfect)).toEqual(expect.arrayContaining(expected));
  });

  test('a homophone is no rhyme: night does not give knight', () => {
    expect(words(rhymes('night').perfect)).not.toContain('knight');
  });

  test.each([
    ['together', ['forever', 'never']],
    ['love', ['enough']],
    ['time', ['mine']],
    ['heart', ['hard']],
  ])('near rhymes of %s include %j and are not perfect', (query, expected) => {
    const answer = rhymes(query);
    expect(words(answer.near)).toEqual(expect.arrayContaining(expected));
    for (const word of expected) expect(words(answer.perfect)).not.toContain(word);
  });

  test('assonance of night includes time', () => {
    expect(words(rhymes('night').assonance)).toContain('time');
  });

  test("love's first five perfect rhymes are common words", () => {
    const first = rhymes('love').perfect.slice(0, 5);
    expect(first).toHaveLength(5);
    for (const result of first) expect(result.isCommon, result.word).toBe(true);
  });

  test.each(['love', 'heart', 'night', 'together', 'time'])(
    'no list of %s holds the query itself',
    (query) => {
      const answer = rhymes(query);
      for (const list of [answer.perfect, answer.near, answer.assonance])
        expect(words(list)).not.toContain(query);
    },
  );

  test('each list keeps to the limit, common words first, then in order of confidence and then frequency', () => {
    const answer = rhymes('night', 25);
    expect(answer.assonance).toHaveLength(25);
    for (const list of [answer.perfect, answer.near, answer.assonance, rhymes('love', 25).perfect]) {
      const keys = list.map((r) => [r.isCommon ? 1 : 0, r.confidence, r.frequency ?? -1] as const);
      for (let i = 1; i < keys.length; i++) {
        const [k0, c0, f0] = keys[i - 1]!;
        const [k1, c1, f1] = keys[i]!;
        expect(k0 > k1 || (k0 === k1 && (c0 > c1 || (c0 === c1 && f0 >= f1))), list[i]!.word).toBe(true);
      }
    }
  });

  // WordNet holds nouns, verbs, adjectives and adverbs only.
  const LEFT_OUT_BY_WORDNET = new Set(['of']);
  /** A word of the dictionary: WordNet spells one of its senses in lower case (so it is no name). */
  const dictionaryWord = (word: string): boolean =>
    LEFT_OUT_BY_WORDNET.has(word) ||
    data.wordnet
      .entries(word)
      .some((entry) =>
        entry.offsets.some((offset) => data.wordnet.synset(entry.pos, offset)?.words.includes(word)),
      );

  // The pronouncing dictionary has only eight words that rhyme with love, and fewer than a page of rare forms:
  // its surnames are left out rather than sung on the first page.
  test.each([
    ['heart', 10, 10],
    ['fire', 10, 10],
    ['night', 10, 10],
    ['love', 8, 9],
    ['rain', 10, 10],
  ])(
    'the first ten perfect rhymes of %s, as the panel asks, lead with %i dictionary words',
    (query, leading, length) => {
      const first = rhymes(query, 25).perfect.slice(0, 10);
      expect(first).toHaveLength(length);
      const words = first.map((r) => r.word);
      expect(words.slice(0, leading).filter((word) => !dictionaryWord(word))).toEqual([]);
      expect(first.slice(0, leading).every((r) => r.isCommon)).toBe(true);
      expect(first.slice(leading).filter((r) => r.isCommon !== false)).toEqual([]);
    },
  );

  test("a list's limit is filled with common words while there are any, though names are among the frequent", () => {
    const perfect = rhymes('rain', 25).perfect;
    expect(perfect).toHaveLength(25);
    expect(perfect.filter((r) => !r.isCommon).map((r) => r.word)).toEqual([]);
    expect(words(perfect)).toEqual(expect.arrayContaining(['explain', 'drain']));
  });

  test.each([
    // names: WordNet spells them only with a capital, or knows them not and the frequency list writes a capital
    ['spain', false],
    ['descartes', false],
    ['bogart', false],
    ['jane', false],
    ['elaine', false],
    // neither in WordNet nor frequent
    ['eisenhart', false],
    ['breedlove', false],
    ['deneuve', false],
    ['gov', false],
    // frequent, yet no word
    ['ln', false],
    // words: lemmas WordNet also spells in lower case, inflections of them, and frequent words it leaves out
    ['mart', true],
    ['god', true],
    ['quagmire', true],
    ['ramparts', true],
    ['stopped', true],
    ['happier', true],
    ['of', true],
    ['because', true],
    ['how', true],
    ['goodnight', true],
    // letters, initialisms, contraction endings and abbreviations
    ['t', false],
    ['a', false],
    ['i', true],
    ['tv', false],
    ['dj', false],
    ['re', false],
    ['ll', false],
    ['de', false],
    ['me', true],
    ['us', true],
    ['okay', true],
    ['bee', true],
    // pieces of longer words the subtitles count apart ("Di", "wi-fi", "et al."), abbreviations WordNet has only
    // in capitals or as a unit's symbol (AB, mg for milligram), one the dictionary also says as its letters
    // (A K A), and the plural of a symbol
    ['di', false],
    ['fi', false],
    ['et', false],
    ['ot', false],
    ['ab', false],
    ['mg', false],
    ['aka', false],
    ['lbs', false],
  ])('%s is common: %s', (word, common) => {
    expect(data.common.isCommon(word)).toBe(common);
  });

  // Written from the pronouncing dictionary: letters ("t" T IY1), initialisms said as their letters ("tv" T IY1 V
  // IY1, "ok" OW1 K EY1), contraction endings the subtitle counts rank high ("re" of "you're"), an abbreviation
  // WordNet has only as a name ("de"); and words of the language with the same main-stress rhyme.
  test.each([
    [
      'free',
      ['t', 'd', 'c', 'b', 'e', 'g', 'v', 'tv', 're', 'de'],
      ['me', 'tree', 'agree', 'three', 'sea', 'key'],
    ],
    ['day', ['a', 'k', 'ok', 're', 'de', 'se'], ['say', 'way', 'stay', 'today', 'play', 'okay']],
    ['sea', ['t', 'd', 'b', 'e', 'tv', 're'], ['me', 'free', 'tree', 'agree']],
  ])(
    'the first 20 perfect rhymes of %s hold no letter, initialism or abbreviation (%j), but %j',
    (query, never, always) => {
      const first = words(rhymes(query, 25).perfect.slice(0, 20));
      expect(first.filter((word) => never.includes(word))).toEqual([]);
      expect(first).toEqual(expect.arrayContaining(always));
    },
  );

  // Written as a songwriter would sing them: the words of the language that rhyme on the main stress lead; what
  // no one sings as a word (a letter, a chemical symbol, a unit, a surname) is not on the first page.
  test.each([
    [
      'free',
      ['me', 'tree', 'agree', 'three', 'key', 'sea', 'degree'],
      ['t', 'd', 'ti', 'li', 'mi', 'xi', 'vi'],
    ],
    ['day', ['say', 'way', 'stay', 'today', 'play', 'away'], ['a', 're', 'k', 'de']],
    ['love', ['above', 'glove', 'dove', 'shove'], ['breedlove', 'deneuve', 'godlove', 'labov', 'vanhove']],
    ['grab', ['cab', 'crab', 'lab', 'stab'], ['ab']],
    ['swim', ['him', 'gym', 'slim', 'trim'], ['im']],
    ['get', ['let', 'yet', 'bet', 'wet'], ['et']],
  ])('the first page of %s holds %j and none of %j', (query, include, exclude) => {
    const page = words(rhymes(query, 25).perfect.slice(0, 20));
    expect(page).toEqual(expect.arrayContaining(include));
    expect(page.filter((word) => exclude.includes(word))).toEqual([]);
  });

  test.each(['t', 'tv', 'ok', 're', 'de', 'a', 'di', 'ot', 'mg', 'aka'])(
    '%s stays in the full list of free or day, marked uncommon',
    (w) => {
      const listed = [...rhymes('free', 500).perfect, ...rhymes('day', 500).perfect].find(
        (r) => r.word === w,
      );
      expect(listed?.isCommon).toBe(false);
    },
  );

  // somebody S AH1 M B AH0 D IY2 and company K AH1 M P AH0 N IY2 end on a secondary stress; shadow SH AE1 D OW2
  // has its main stress on "sha"; tree, agree and no, go carry theirs on the rhyme.
  test.each([
    ['free', ['tree', 'agree', 'degree', 'three'], ['somebody', 'company', 'probably']],
    ['no', ['go', 'show', 'though', 'below'], ['shadow', 'tomorrow', 'radio']],
    ['shadow', ['overshadow', 'foreshadow'], ['no', 'know', 'go', 'hello']],
  ])(
    'rhymes of %s on the main stress (%j) come before those on a secondary stress (%j)',
    (query, main, second) => {
      const list = words(rhymes(query, 500).perfect);
      for (const late of second) {
        expect(list, late).toContain(late);
        for (const early of main)
          expect(list.indexOf(early), `${early} before ${late}`).toBeLessThan(list.indexOf(late));
      }
    },
  );

  // Written from the words themselves: WordNet marks some, defines others as obscene terms or lacks them; an
  // inflection or a compound ending in one is as vulgar; a word with a vulgar sense among many is a word.
  test.each([
    ['cunt', true],
    ['twat', true],
    ['whore', true],
    ['whores', true],
    ['nigger', true],
    ['bitch', true],
    ['fucked', true],
    ['dipshit', true],
    ['motherfucker', true],
    ['dumb-ass', true],
    ['class', false],
    ['bass', false],
    ['cockpit', false],
    ['prick', false],
    ['snatch', false],
    ['pitch', false],
    ['ditch', false],
  ])('%s is offensive: %s', (word, offensive) => {
    expect(data.offensive().word(word)).toBe(offensive);
  });

  const vulgar = (word: string): boolean => data.offensive().word(word);
  test.each([
    ['bore', ['more', 'door', 'floor']],
    ['rich', ['pitch', 'itch', 'switch']],
    ['duck', ['luck', 'truck', 'stuck']],
    ['pass', ['class', 'glass', 'grass']],
  ])('with vulgar words left out, the lists of %s hold none and keep %j', (query, kept) => {
    const answer = findRhymes(data.pronunciations, data.rhymes, data.common, query, 100, (w) => !vulgar(w));
    const listed = words([...answer.perfect, ...answer.near, ...answer.assonance]);
    expect(listed.filter(vulgar)).toEqual([]);
    expect(listed).toEqual(expect.arrayContaining(kept));
    const all = findRhymes(data.pronunciations, data.rhymes, data.common, query, 100);
    expect(words([...all.perfect, ...all.near, ...all.assonance]).some(vulgar)).toBe(true);
  });

  test('an unknown word gives empty lists', () => {
    expect(rhymes('zxqv')).toEqual({ perfect: [], near: [], assonance: [] });
  });

  test('results carry their syllables and frequency data', () => {
    const above = rhymes('love').perfect.find((r) => r.word === 'above');
    expect(above).toMatchObject({ syllables: 2, rhymeType: 'perfect', confidence: 1, isCommon: true });
    expect(above?.frequency).toBeGreaterThan(0);
  });
});
