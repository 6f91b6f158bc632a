import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';

describe('rhyme procedures on the service', () => {
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService();
    user = await service.createUser();
  }, 60_000);
  afterAll(() => service.stop());

  test('the look-up answers perfect, near and assonance lists from the dictionary', async () => {
    const answer = await service
      .client({ token: user.token })
      .rhyme.getAllSuggestions.query({ word: 'heart' });
    expect(answer.source).toBe('cmu');
    expect(answer.perfect.map((r) => r.word)).toContain('apart');
    expect(answer.near.map((r) => r.word)).toContain('hard');
    expect(answer.assonance.length).toBeGreaterThan(0);
  }, 60_000);

  test('the panel query keeps each list to the limit it asks for', async () => {
    const answer = await service.client({ token: user.token }).rhyme.getAllSuggestionsWithFallback.query({
      word: 'night',
      limit: 7,
      prefs: { useCmuDictionary: true },
    });
    expect(answer.source).toBe('cmu');
    expect([answer.perfect.length, answer.near.length, answer.assonance.length]).toEqual([7, 7, 7]);
  }, 60_000);

  // "foxglove" is rare in speech but a dictionary word; "gov" is frequent but none. Love has fewer rhymes than a
  // page, so its surnames ("breedlove", "deneuve") are not listed at all.
  test('the panel query lists the words first, marks the rare forms after them uncommon and no surnames', async () => {
    const { perfect } = await service
      .client({ token: user.token })
      .rhyme.getAllSuggestionsWithFallback.query({
        word: 'love',
        limit: 25,
        prefs: {},
      });
    const common = perfect.filter((r) => r.isCommon).map((r) => r.word);
    expect(common).toEqual(expect.arrayContaining(['of', 'above', 'glove', 'foxglove']));
    expect(perfect.slice(0, common.length).every((r) => r.isCommon)).toBe(true);
    const rest = perfect.slice(common.length);
    expect(rest.map((r) => r.word)).toContain('gov');
    expect(rest.every((r) => r.isCommon === false)).toBe(true);
    for (const surname of ['breedlove', 'deneuve', 'godlove', 'manlove', "o'glove", 'labov'])
      expect(perfect.map((r) => r.word)).not.toContain(surname);
  }, 60_000);

  // Written from the pronouncing dictionary: money M AH1 N IY0 rhymes fully with honey and a consonant apart with
  // tummy T AH1 M IY0, stressed alike; company K AH1 M P AH0 N IY2 and tunney (a surname) are not sung with it.
  // summer S AH1 M ER0: drummer, and number N AH1 M B ER0 a consonant more; customer is stressed a syllable early.
  test.each([
    ['money', ['honey', 'funny', 'sunny', 'tummy'], ['company', 'harmony', 'destiny', 'balcony', 'tunney']],
    ['summer', ['drummer', 'plumber', 'number'], ['customer', 'astronomer', 'polymer']],
    ['tonight', ['alright', 'delight', 'polite'], ['right', 'night', 'light']],
    ['broken heart', ['token start', 'spoken part'], ['lionheart', 'dagenhart', 'eisenhardt']],
    // A pronoun or an auxiliary is not sung on a phrase's stress (we, he, she, be), nor a preposition or a
    // conjunction at its end (for, your, or).
    ['carry me home', ['free roam', 'comb', 'foam', 'roam'], ['we comb', 'he comb', 'be comb', 'she comb']],
    ['open door', ['more', 'before', 'four'], ['reopen for', 'reopen your', 'moment for', 'broken or']],
  ])(
    'multi-syllable %s: the first page holds %j and none of %j',
    async (word, include, exclude) => {
      const answer = await service
        .client({ token: user.token })
        .rhyme.findMultiSyllable.query({ word, syllables: 'auto', limit: 25 });
      const page = answer.results.slice(0, 20);
      const words = page.map((r) => r.word);
      expect(words).toEqual(expect.arrayContaining(include));
      expect(words.filter((w) => exclude.includes(w))).toEqual([]);
      // Without a word of fewer syllables than asked, as the answer does not say it fell back.
      if (!word.includes(' '))
        for (const r of page) expect(r.syllables, r.word).toBeGreaterThanOrEqual(answer.syllables);
    },
    60_000,
  );

  // WordNet has "may" only as the month (spelled May) and the hawthorn, neither the modal verb a songwriter means.
  test.each([
    ['day', 'may', /shrub|hawthorn/i],
    ['day', 'say', /^$/],
  ])(
    'beside the rhymes of %s, %s is not glossed by a sense it is seldom sung in',
    async (word, rhyme, wrong) => {
      const { perfect } = await service
        .client({ token: user.token })
        .rhyme.getAllSuggestionsWithFallback.query({ word, limit: 25, prefs: {} });
      const listed = perfect.find((r) => r.word === rhyme);
      expect(listed).toBeDefined();
      expect(listed?.definition ?? '').not.toMatch(wrong);
    },
    60_000,
  );

  test.each([
    ['cun', 'cunning', 'cunt'],
    ['whor', 'whorl', 'whore'],
    ['bitc', 'bitcoin', 'bitch'],
  ])(
    'completing %s gives %s but not %s while vulgar words are off',
    async (prefix, kept, left) => {
      const words = await service
        .client({ token: user.token })
        .rhyme.autocompleteWordsByPrefix.query({ prefix, limit: 20 });
      expect(words).toContain(kept);
      expect(words).not.toContain(left);
    },
    60_000,
  );

  test('sounds-like, multi-syllable, family, synonyms, adjectives and associations answer on real data', async () => {
    const c = service.client({ token: user.token });
    const [sounds, multi, family, synonyms, adjectives, associations] = await Promise.all([
      c.rhyme.getSoundsLike.query({ word: 'love', limit: 50, prefs: {} }),
      c.rhyme.findMultiSyllable.query({ word: 'Nation', syllables: 2, limit: 50 }),
      c.rhyme.getWordFamily.query({ word: 'write', prefs: { cacheResults: true, cacheExpiryHours: 24 } }),
      c.thesaurus.getSynonyms.query({ word: 'heart' }),
      c.lexiloom.getAdjectives.query({ word: 'heart' }),
      c.lexiloom.getAssociations.query({ word: 'heart' }),
    ]);
    expect(sounds.map((r) => r.word)).toContain('live');
    expect(sounds.every((r) => r.rhymeType === 'sounds-like')).toBe(true);
    expect(multi.results.find((r) => r.word === 'station')).toMatchObject({ matchedSyllables: 2 });
    expect(multi).toMatchObject({ syllables: 2, querySyllableCount: 2 });
    expect(family).toContain('writer');
    expect(synonyms).toContain('bosom');
    expect(adjectives).toContain('cardiac');
    expect(associations).toContain('heart valve');
  }, 60_000);

  test("every word list follows the account's vulgar-words setting", async () => {
    const other = await service.createUser();
    const c = service.client({ token: other.token });
    const lists = async () => {
      const [panel, lookUp, sounds, synonyms] = await Promise.all([
        c.rhyme.getAllSuggestionsWithFallback.query({ word: 'sea', limit: 100, prefs: {} }),
        c.rhyme.getAllSuggestions.query({ word: 'kiss' }),
        c.rhyme.getSoundsLike.query({ word: 'kiss', limit: 50, prefs: {} }),
        c.thesaurus.getSynonyms.query({ word: 'love' }),
      ]);
      return {
        panel: panel.perfect.map((r) => r.word),
        lookUp: lookUp.perfect.map((r) => r.word),
        sounds: sounds.map((r) => r.word),
        synonyms,
      };
    };
    const off = await lists();
    expect(off.panel).not.toContain('pee');
    expect(off.lookUp).not.toContain('piss');
    expect(off.sounds).not.toContain('piss');
    expect(off.synonyms).not.toContain('fuck');
    await c.user.patchPreferences.mutate({ lexiloom: { showVulgar: true } });
    const on = await lists();
    expect(on.panel).toContain('pee');
    expect(on.lookUp).toContain('piss');
    expect(on.synonyms).toContain('fuck');
  }, 60_000);

  test.each([
    ['sounds-like', { limit: 51 }],
    ['multi-syllable', { syllables: 5 }],
  ])('refuses a %s query out of its limits', async (kind, extra) => {
    const c = service.client({ token: user.token }).rhyme;
    const call =
      kind === 'sounds-like'
        ? c.getSoundsLike.query({ word: 'love', ...extra } as never)
        : c.findMultiSyllable.query({ word: 'love', ...extra } as never);
    await expect(call).rejects.toMatchObject({ data: { code: 'BAD_REQUEST' } });
  });

  test.each([
    [{ word: 'x'.repeat(101), limit: 10 }, 'word'],
    [{ word: 'love', limit: 501 }, 'limit'],
    [{ word: 'love', limit: 0 }, 'limit'],
  ])('refuses %j naming the field', async (input, field) => {
    await expect(
      service.client({ token: user.token }).rhyme.getAllSuggestionsWithFallback.query(input),
    ).rejects.toMatchObject({ data: { code: 'BAD_REQUEST' }, message: expect.stringContaining(`${field}:`) });
  });

  test('asks for a session', async () => {
    await expect(service.client().rhyme.getAllSuggestions.query({ word: 'love' })).rejects.toMatchObject({
      data: { code: 'UNAUTHORIZED' },
    });
  });

  describe('the editor marks', () => {
    test('line ends: heart and apart one colour, love and above another, a lone night absent', async () => {
      const c = service.client({ token: user.token }).rhyme;
      const answer = await c.analyzeLineEndRhymes.query({
        words: ['heart', 'love', 'night', 'apart', 'above'],
      });
      expect(Object.keys(answer).sort()).toEqual(['above', 'apart', 'heart', 'love']);
      expect(answer.heart).toMatchObject({ suffixKey: 'AA R T', words: ['heart', 'apart'] });
      expect(answer.apart!.color).toBe(answer.heart!.color);
      expect(answer.love!.color).toBe(answer.above!.color);
      expect(answer.love!.color).not.toBe(answer.heart!.color);
      expect(answer.love!.color).toMatch(/^#[0-9A-Fa-f]{6}40$/);
      const dont = await c.analyzeLineEndRhymes.query({ words: ['dont', 'wont'] });
      expect(dont.dont).toMatchObject({ words: ['dont', 'wont'] });
    }, 60_000);

    test('stress patterns: "together" is 0-1-0; a word the dictionary lacks is left out', async () => {
      const answer = await service
        .client({ token: user.token })
        .rhyme.getStressPatterns.query({ words: ['together', 'heart', 'qzxqzx'] });
      expect(answer).toEqual({ together: '0-1-0', heart: '1' });
    }, 60_000);

    test('8,000 distinct words in one GET answer; 10,001 words, a word of 65 characters, no word and no session are refused', async () => {
      const words = Array.from({ length: 8000 }, (_, i) => `w${i.toString(36)}x`);
      words[0] = 'heart';
      words[1] = 'apart';
      const c = service.client({ token: user.token }).rhyme;
      const [rhymes, stress] = await Promise.all([
        c.analyzeLineEndRhymes.query({ words }),
        c.getStressPatterns.query({ words }),
      ]);
      expect(rhymes.heart?.words).toEqual(['heart', 'apart']);
      expect(stress.heart).toBe('1');
      const refused = async (call: Promise<unknown>) =>
        call.then(
          () => 'answered',
          (error: { data?: { code?: string } }) => error.data?.code,
        );
      const tooMany = Array.from({ length: 10_001 }, (_, i) => `w${i}`);
      expect(await refused(c.getStressPatterns.query({ words: tooMany }))).toBe('BAD_REQUEST');
      expect(await refused(c.analyzeLineEndRhymes.query({ words: ['a'.repeat(65)] }))).toBe('BAD_REQUEST');
      expect(await refused(c.analyzeLineEndRhymes.query({ words: [''] }))).toBe('BAD_REQUEST');
      expect(await refused(service.client().rhyme.getStressPatterns.query({ words: ['heart'] }))).toBe(
        'UNAUTHORIZED',
      );
    }, 60_000);
  });
});

describe('word completion by prefix', () => {
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService();
    user = await service.createUser();
  }, 60_000);
  afterAll(() => service.stop());

  test.each([
    { prefix: 'lov', first: ['love', 'loved', 'lovely'] },
    { prefix: 'Lov', first: ['Love', 'Loved', 'Lovely'] },
    { prefix: 'LOV', first: ['LOVE', 'LOVED', 'LOVELY'] },
    { prefix: 'dont', first: ["don't"] },
    { prefix: 'th', first: ['the', 'that', 'this'] },
    { prefix: 'zzq', first: [] },
  ])(
    '"$prefix" begins with $first',
    async ({ prefix, first }) => {
      const words = await service
        .client({ token: user.token })
        .rhyme.autocompleteWordsByPrefix.query({ prefix, limit: 8 });
      expect(words.slice(0, first.length)).toEqual(first);
      expect(words.length).toBeLessThanOrEqual(8);
      // No numbered variants, digits or other signs; each word once.
      for (const word of words) expect(word).toMatch(/^[A-Za-z']+$/);
      expect(new Set(words).size).toBe(words.length);
    },
    60_000,
  );

  test('a limit of 50 gives 50 words', async () => {
    const words = await service
      .client({ token: user.token })
      .rhyme.autocompleteWordsByPrefix.query({ prefix: 'qu', limit: 50 });
    expect(words).toHaveLength(50);
  }, 60_000);

  test.each([
    { name: 'a digit', input: { prefix: 'l0v', limit: 8 }, field: 'prefix' },
    { name: 'an apostrophe', input: { prefix: "don't", limit: 8 }, field: 'prefix' },
    { name: '65 letters', input: { prefix: 'a'.repeat(65), limit: 8 }, field: 'prefix' },
    { name: 'no letters', input: { prefix: '', limit: 8 }, field: 'prefix' },
    { name: 'limit 0', input: { prefix: 'lov', limit: 0 }, field: 'limit' },
    { name: 'limit 51', input: { prefix: 'lov', limit: 51 }, field: 'limit' },
  ])('refuses $name naming $field', async ({ input, field }) => {
    await expect(
      service.client({ token: user.token }).rhyme.autocompleteWordsByPrefix.query(input),
    ).rejects.toMatchObject({
      data: { code: 'BAD_REQUEST' },
      message: expect.stringMatching(new RegExp(`^${field}:`)),
    });
  });
});

describe('rhyme procedures without word data', () => {
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService({ wordData: () => Promise.reject(new Error('no dictionary here')) });
    user = await service.createUser();
  });
  afterAll(() => service.stop());

  test('the panel query answers empty lists marked "error"', async () => {
    const answer = await service
      .client({ token: user.token })
      .rhyme.getAllSuggestionsWithFallback.query({ word: 'love', limit: 25 });
    expect(answer).toEqual({ perfect: [], near: [], assonance: [], source: 'error' });
  });

  test('the look-up fails as unavailable with its one text', async () => {
    await expect(
      service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'love' }),
    ).rejects.toMatchObject({
      data: { code: 'SERVICE_UNAVAILABLE' },
      message: 'Word data is not available.',
    });
  });
});
