import { describe, expect, test } from 'vitest';

import { DictionaryLexicon } from './lexicon.js';
import { loadWordData } from './load.js';
import { inflections } from './relations.js';
import { WordDataUnavailable } from './unavailable.js';

// The real word data, read once for the file (the first call waits for it).
const lexicon = new DictionaryLexicon(loadWordData);
const HEAVY = 60_000;

describe('multi-syllable matches', () => {
  test(
    'nation at depth 2 gives station with two matched syllables',
    async () => {
      const answer = await lexicon.multiSyllable('nation', 2, 50);
      expect(answer.syllables).toBe(2);
      expect(answer.results.find((r) => r.word === 'station')).toMatchObject({ matchedSyllables: 2 });
      expect(answer.results.map((r) => r.word)).not.toContain('nation');
    },
    HEAVY,
  );

  test('a phrase joins its words: "broken heart" has three syllables and its phonemes', async () => {
    const answer = await lexicon.multiSyllable('  Broken   Heart ', 'auto', 25);
    expect(answer.querySyllableCount).toBe(3);
    expect(answer.queryPhonemes).toEqual(['B', 'R', 'OW1', 'K', 'AH0', 'N', 'HH', 'AA1', 'R', 'T']);
    expect(answer.results.map((r) => r.word)).toContain('apart');
  });

  test('a depth beyond the query gives broader rhymes without matched syllables', async () => {
    const answer = await lexicon.multiSyllable('heart', 3, 10);
    expect(answer).toMatchObject({ syllables: 3, querySyllableCount: 1 });
    expect(answer.results.length).toBeGreaterThan(0);
    expect(answer.results.every((r) => r.matchedSyllables === undefined)).toBe(true);
  });

  // From the pronouncing dictionary: money M AH1 N IY0, honey HH AH1 N IY0, company K AH1 M P AH0 N IY0,
  // harmony AA1 R M AH0 N IY0; summer S AH1 M ER0, drummer D R AH1 M ER0, customer K AH1 S T AH0 M ER0.
  test.each([
    ['money', ['honey', 'funny', 'sunny', 'bunny'], ['company', 'harmony', 'destiny', 'balcony']],
    ['summer', ['drummer', 'plumber', 'bummer'], ['customer', 'astronomer', 'polymer']],
    ['nation', ['station', 'vacation', 'information'], ['passion', 'ration']],
  ])('%s: the matches are stressed where the query is', async (query, include, exclude) => {
    const first = (await lexicon.multiSyllable(query, 'auto', 50)).results.slice(0, 20);
    const matched = first.filter((r) => r.matchedSyllables === 2).map((r) => r.word);
    expect(matched).toEqual(expect.arrayContaining(include));
    for (const word of exclude) expect(matched).not.toContain(word);
    const words = first.map((r) => r.word);
    const misplaced = words.findIndex((w) => exclude.includes(w));
    if (misplaced >= 0) expect(words.indexOf(include[0] as string)).toBeLessThan(misplaced);
  });

  // token T OW1 K AH0 N and spoken rhyme with broken B R OW1 K AH0 N; start, part, art with heart HH AA1 R T;
  // only OW1 N L IY0 with lonely, alright AO2 L R AY1 T with tonight T AH0 N AY1 T.
  test.each([
    ['broken heart', 3, ['token start', 'spoken part', 'token part', 'spoken start'], /^\S*o\S* \S*art$/],
    ['lonely tonight', 4, ['only alright', 'only polite', 'only invite'], /^\S*l?y \S*(ight|ite)$/],
  ])(
    '%s: two-word phrases rhyming on both stressed syllables come first',
    async (query, depth, someOf, shape) => {
      const answer = await lexicon.multiSyllable(query, 'auto', 25);
      expect(answer.syllables).toBe(depth);
      const first = answer.results.slice(0, 20);
      const words = first.map((r) => r.word);
      expect(words.some((w) => someOf.includes(w))).toBe(true);
      const phrases = first.filter((r) => r.word.includes(' '));
      for (const phrase of phrases) {
        expect(phrase.word).toMatch(shape);
        expect(phrase.matchedSyllables).toBe(depth);
      }
      expect(words.findIndex((w) => w.includes(' '))).toBeLessThan(words.findIndex((w) => !w.includes(' ')));
      expect(words).not.toContain('lionheart');
    },
  );

  test('a phrase of two rhyming words gives phrases of two different words', async () => {
    const phrases = (await lexicon.multiSyllable('part heart', 'auto', 25)).results.filter((r) =>
      r.word.includes(' '),
    );
    expect(phrases.length).toBeGreaterThan(0);
    for (const { word } of phrases) expect(new Set(word.split(' ')).size).toBe(2);
  });

  // "the" is DH AH0 in the pronouncing dictionary: no stressed syllable to rhyme on.
  test('a phrase whose word before the last is unstressed gives no phrases', async () => {
    const { results } = await lexicon.multiSyllable('the heart', 'auto', 25);
    expect(results.filter((r) => r.word.includes(' '))).toEqual([]);
    expect(results.map((r) => r.word)).toContain('start');
  });

  test('a depth beyond a word says it fell back: the count without the phonemes', async () => {
    const answer = await lexicon.multiSyllable('money', 3, 20);
    expect(answer).toMatchObject({ syllables: 3, querySyllableCount: 2 });
    expect(answer.queryPhonemes).toBeUndefined();
    expect(answer.results.map((r) => r.word)).toContain('honey');
    expect(answer.results.every((r) => r.matchedSyllables === undefined)).toBe(true);
  });

  test('an unknown word in the phrase gives no results', async () => {
    expect((await lexicon.multiSyllable('zxqv heart', 'auto', 10)).results).toEqual([]);
  });
});

describe('sounds like', () => {
  test('words one phoneme away, most frequent first, never the query', async () => {
    const words = (await lexicon.soundsLike('love', 50)).map((r) => r.word);
    expect(words).toEqual(expect.arrayContaining(['live', 'glove']));
    expect(words).not.toContain('love');
  });
});

describe('definitions and word lists', () => {
  test('results carry the part of speech and definition of the commonest sense', async () => {
    const { perfect } = await lexicon.suggestions('heart', 50);
    expect(perfect.find((r) => r.word === 'art')).toMatchObject({ partOfSpeech: 'n' });
    expect(perfect.find((r) => r.word === 'art')?.definition).toMatch(/\w/);
  });

  // WordNet has "he" only as helium ("He") and a Hebrew letter, "me" only as Maine ("ME"), with no sense seen in use;
  // it has seen "gee" used only as the unit g (g-force), "amp" only as the ampere, and "in" first as the inch.
  test.each([
    ['sea', 'he', /element|helium/i],
    ['sea', 'me', /state/i],
    ['free', 'she', /./],
    ['free', 'gee', /unit|force|gravity/i],
    ['camp', 'amp', /unit|current/i],
    ['win', 'in', /unit|inch|foot/i],
  ])(
    'beside the rhymes of %s, %s is not glossed as a name or symbol spelled so',
    async (query, word, wrong) => {
      const { perfect } = await lexicon.suggestions(query, 25);
      const listed = perfect.find((r) => r.word === word);
      expect(listed).toBeDefined();
      expect(listed?.definition ?? '').not.toMatch(wrong);
    },
  );

  // WordNet marks these senses as obscene (its usage domain "obscenity"): pee and piss as urinating, fuck and
  // roll in the hay among the senses of love; each is listed only where vulgar words are allowed, and so are
  // their possessives, which the pronouncing dictionary lists apart.
  test.each([
    ['sea', 'pee'],
    ['kiss', 'piss'],
    ['hits', "shit's"],
    ['bucks', "fuck's"],
  ])('rhymes of %s leave out %s unless vulgar words are allowed', async (query, word) => {
    const listed = async (choice?: { allowVulgar: boolean }) => {
      const answer = await lexicon.suggestions(query, 100, choice);
      return [...answer.perfect, ...answer.near, ...answer.assonance].map((r) => r.word);
    };
    expect(await listed()).not.toContain(word);
    expect(await listed({ allowVulgar: false })).not.toContain(word);
    expect(await listed({ allowVulgar: true })).toContain(word);
  });

  test('synonyms of love leave out its obscene members unless vulgar words are allowed', async () => {
    expect(await lexicon.synonyms('love')).not.toContain('fuck');
    expect(await lexicon.synonyms('love')).not.toContain('roll in the hay');
    expect(await lexicon.synonyms('love', { allowVulgar: true })).toEqual(
      expect.arrayContaining(['fuck', 'roll in the hay']),
    );
  });

  test('a word of the language with an obscene sense among many stays listed: screw, tool, bull', async () => {
    const { offensive } = await loadWordData();
    for (const word of ['screw', 'tool', 'bull', 'queen', 'fairy', 'suit'])
      expect(offensive().word(word), word).toBe(false);
    for (const word of ['pee', 'piss', 'fuck', 'shit', 'wetback'])
      expect(offensive().word(word), word).toBe(true);
  });

  test('a common word keeps the gloss of its commonest sense', async () => {
    const { perfect } = await lexicon.suggestions('sea', 25);
    expect(perfect.find((r) => r.word === 'tree')).toMatchObject({ partOfSpeech: 'n' });
    expect(perfect.find((r) => r.word === 'tree')?.definition).toMatch(/woody plant/);
  });

  test.each([
    ['synonyms', 'heart', ['bosom', 'core']],
    ['adjectives', 'heart', ['cardiac', 'broken']],
    ['associations', 'heart', ['heart valve', 'circulatory system']],
    ['wordFamily', 'write', ['writes', 'writing', 'writer']],
    ['wordFamily', 'love', ['loved', 'lover', 'lovely']],
  ] as const)('%s of %s include %j', async (list, word, expected) => {
    expect(await lexicon[list](word)).toEqual(expect.arrayContaining([...expected]));
  });

  // From WordNet: sea's parts are bay, gulf and inlet, it is part of the hydrosphere as the ocean is, beach, coast
  // and tide are defined by the sea, and its glosses are "a division of an ocean or a large body of salt water
  // partially enclosed by land" and "anything apparently limitless in quantity or volume"; heart has parts (heart
  // valve) and is part of the circulatory system, its gloss "the locus of feelings ... a hollow muscular organ".
  test.each([
    [
      'sea',
      ['bay', 'gulf', 'inlet', 'hydrosphere', 'ocean', 'beach', 'coast', 'tide'],
      ['division', 'partially', 'enclosed', 'apparently', 'limitless', 'large', 'salt'],
    ],
    // A form WordNet lacks is read as its lemma.
    ['seas', ['sea', 'ocean', 'beach', 'tide'], ['division', 'enclosed', 'seal']],
    [
      'heart',
      ['heart valve', 'circulatory system', 'cardiac muscle'],
      ['locus', 'hollow', 'muscular', 'sternum'],
    ],
    ['beauty', ['beautiful', 'beautify', 'ugly'], ['pleasure', 'attractive', 'woman', 'outstanding']],
  ])('associations of %s come from the relations (%j), not the gloss (%j)', async (word, wanted, never) => {
    const list = await lexicon.associations(word);
    expect(list).toEqual(expect.arrayContaining(wanted));
    for (const gloss of never) expect(list).not.toContain(gloss);
  });

  // WordNet files senses of fire under the topics cooking (whose sense is also "preparation") and physiology, war
  // under military, chord under music: labels of a field, which a writer may still find of use after the rest.
  test.each([
    ['fire', ['cooking', 'physiology'], ['burn', 'flame', 'fuel'], ['preparation', 'cookery']],
    ['war', ['military'], ['battle', 'conflict', 'fight'], []],
    ['chord', ['music'], ['chordal', 'harmonization'], []],
  ])(
    'associations of %s list the topics %j after its associations %j, by name only (not %j)',
    async (word, topics, first, never) => {
      const list = await lexicon.associations(word);
      const last = Math.max(...first.map((w) => list.indexOf(w)));
      expect(list).toEqual(expect.arrayContaining([...topics, ...first]));
      for (const topic of topics) expect(list.indexOf(topic)).toBeGreaterThan(last);
      for (const other of never) expect(list).not.toContain(other);
    },
  );

  // WordNet derives beautify and beautician from beauty, decision from decide; "stun" and "dishy" are derived
  // from beauty's synonym knockout, "judge" and "resolve" from decide's synonyms; "sealy" is only a name.
  test.each([
    ['sea', ['seas'], ['sealy', 'oceanic']],
    ['beauty', ['beauties', 'beautify', 'beautician'], ['stun', 'dishy']],
    ['decide', ['decided', 'decision', 'decisive'], ['judge', 'resolve', 'settlement']],
    ['heart', ['hearts', 'hearty'], ['nervy', 'pithy', 'central']],
    ['love', ['loves', 'loving', 'lover', 'lovely'], ['beloved', 'enjoy', 'dear', 'sex']],
    ['happy', ['happier', 'happily', 'happiness'], ['felicity', 'glad', 'cheerful', 'hap']],
    // An inflected form belongs to its lemma's family.
    ['loved', ['love', 'loves', 'loving', 'lover'], ['beloved', 'adored']],
    ['seas', ['sea'], ['sealy', 'seal', 'season']],
    ['dreams', ['dream', 'dreamer', 'dreaming'], ['nightmare']],
    // Past forms WordNet's lists give (bade of bid, forsaken of forsake); "bader" is only a name.
    ['bade', ['bid', 'bidding', 'bidder'], ['bader']],
    ['forsaken', ['forsake', 'forsaking'], []],
    // An inflected form's own plural or comparative is no word a writer would use: "runnings", "lovinger".
    ['running', ['run', 'runs', 'runner'], ['runnings']],
    ['loving', ['love', 'lovingly', 'lover'], ['lovings', 'lovinger']],
  ])('the word family of %s is its own forms and derivations (%j), not %j', async (word, wanted, never) => {
    const list = await lexicon.wordFamily(word);
    expect(list).toEqual(expect.arrayContaining(wanted));
    for (const other of never) expect(list).not.toContain(other);
  });

  // From WordNet: love's senses hold enjoy and beloved, run's operate and flow, tear's rip and teardrop; the
  // satellites similar to beautiful are lovely, pretty and gorgeous; happy's are glad and blissful.
  test.each([
    ['loved', ['enjoy', 'beloved'], ['loved']],
    ['running', ['operate', 'flow'], ['run']],
    ['tears', ['rip', 'teardrop'], ['tear']],
    ['beautiful', ['lovely', 'pretty', 'gorgeous'], []],
    ['happy', ['glad', 'blissful'], []],
  ])(
    'synonyms of %s include %j (by its lemma, and similar adjectives), not %j',
    async (word, wanted, never) => {
      const list = await lexicon.synonyms(word);
      expect(list).toEqual(expect.arrayContaining(wanted));
      for (const form of never) expect(list).not.toContain(form);
    },
  );

  // WordNet's senses of begin and hope include people ("Begin", "Bob Hope"), instances of a person.
  test.each(['begin', 'hope', 'mars', 'cry'])('synonyms of %s hold no proper noun', async (word) => {
    const list = await lexicon.synonyms(word);
    expect(list.length).toBeGreaterThan(0);
    expect(list.filter((member) => member !== member.toLowerCase())).toEqual([]);
  });

  test("the exact form's own synonyms come before its lemma's: loved (adjective) before love's", async () => {
    const list = await lexicon.synonyms('loved');
    expect(list.indexOf('beloved')).toBeLessThan(list.indexOf('enjoy'));
  });

  // "after" and "world" stand in WordNet's adjective index too, but are chiefly a preposition and a noun.
  test.each([
    ['heart', ['after'], ['cardiac', 'broken', 'serious'], 'cardiopulmonary'],
    ['night', ['world', 'coming'], ['good', 'restless'], 'moonless'],
    ['fire', ['set', 'like'], ['open', 'electric'], 'extinguishable'],
  ])(
    'what describes %s: adjectives only, without %j, the frequent ones (%j) before the rare %j',
    async (noun, left, frequent, rare) => {
      const { wordnet } = await loadWordData();
      const list = await lexicon.adjectives(noun);
      expect(list.filter((word) => !wordnet.entries(word).some((entry) => entry.pos === 'a'))).toEqual([]);
      for (const word of left) expect(list).not.toContain(word);
      for (const word of frequent) expect(list.indexOf(word)).toBeGreaterThanOrEqual(0);
      for (const word of frequent) expect(list.indexOf(word)).toBeLessThan(list.indexOf(rare));
    },
  );

  // WordNet marks fuck and screw obscene in love's sense "have sexual intercourse with", piss and pee as urinating,
  // "piece of ass" and "son of a bitch" as obscene and disparaging.
  test.each([
    ['associations', 'love', ['fuck', 'screw'], ['lover', 'sweetheart']],
    ['associations', 'shit', ['piss', 'pee', 'bullshit'], []],
    ['associations', 'ass', ['piece of ass'], []],
    ['wordFamily', 'piss', ['pissing'], []],
    ['wordFamily', 'screw', ['screwing'], ['screws']],
  ] as const)(
    '%s of %s leave out %j unless vulgar words are allowed, keeping %j',
    async (list, word, vulgar, kept) => {
      const plain = await lexicon[list](word);
      const allowed = await lexicon[list](word, { allowVulgar: true });
      for (const other of vulgar) expect(plain).not.toContain(other);
      expect(allowed).toEqual(expect.arrayContaining([...vulgar]));
      expect(plain).toEqual(expect.arrayContaining([...kept]));
    },
  );

  test.each(['synonyms', 'adjectives', 'associations', 'wordFamily'] as const)(
    '%s of an unknown word are empty',
    async (list) => {
      expect(await lexicon[list]('zxqv')).toEqual([]);
    },
  );

  test.each([
    ['cry', ['cries', 'cried', 'crying']],
    ['kiss', ['kisses', 'kissed', 'kissing']],
    ['stop', ['stops', 'stopped', 'stopping']],
    ['dance', ['dances', 'danced', 'dancing']],
    ['7up', []],
  ])('regular inflections of %s', (word, expected) => {
    expect(inflections(word)).toEqual(expect.arrayContaining(expected));
    if (expected.length === 0) expect(inflections(word)).toEqual([]);
  });
});

test('without the data every call fails as unavailable, and the read is tried once', async () => {
  let reads = 0;
  const broken = new DictionaryLexicon(() => {
    reads++;
    return Promise.reject(new Error('missing'));
  });
  await expect(broken.suggestions('love', 5)).rejects.toBeInstanceOf(WordDataUnavailable);
  await expect(broken.synonyms('love')).rejects.toBeInstanceOf(WordDataUnavailable);
  expect(reads).toBe(1);
});
