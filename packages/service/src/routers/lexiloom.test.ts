import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { CURATED_FILES, loadCuratedLists } from '../lexicon/curated.js';
import { startService } from '../server.js';
import { startTestService, type TestService } from '../testing.js';

let service: TestService;
let api: ReturnType<TestService['client']>['lexiloom'];
beforeAll(async () => {
  service = await startTestService();
  api = service.client({ token: (await service.createUser()).token }).lexiloom;
  // The word data is read once after the service listens, which on a busy machine outlasts one test's bound.
  await api.searchPhrases.query({ keyword: 'heart', limit: 1 });
}, 180_000);
afterAll(() => service.stop());

const phrases = (list: { phrase: string }[]) => list.map((e) => e.phrase);

describe('slang', () => {
  test.each([
    // keyword, maxRegister, listed, left out
    ['drunk', 'strong', ['tipsy', 'wasted', 'hammered'], ['shit-faced']],
    ['drunk', 'vulgar', ['tipsy', 'wasted', 'shit-faced'], []],
    ['angry', 'strong', ['big mad', 'heated'], ['pissed off']],
    ['angry', 'vulgar', ['big mad', 'pissed off'], []],
  ] as const)('"%s" up to %s', async (keyword, maxRegister, listed, leftOut) => {
    const found = phrases(await api.searchSlang.query({ keyword, limit: 50, maxRegister }));
    expect(found).toEqual(expect.arrayContaining([...listed]));
    for (const phrase of leftOut) expect(found).not.toContain(phrase);
  });

  test('phrase matches come before tag matches, tag matches before meaning matches', async () => {
    const found = phrases(
      await api.searchSlang.query({ keyword: 'night', limit: 50, maxRegister: 'strong' }),
    );
    expect(found).toEqual([
      'night owl',
      'up all night',
      'last call',
      'after hours',
      '3 a.m. thoughts',
      'city lights',
      'hangover',
    ]);
  });

  test('answers only phrase and meaning, at most the limit', async () => {
    const found = await api.searchSlang.query({ keyword: 'love', limit: 3, maxRegister: 'vulgar' });
    expect(found).toHaveLength(3);
    for (const entry of found) expect(Object.keys(entry)).toEqual(['phrase', 'meaning']);
  });
});

describe('idioms from WordNet', () => {
  test('"bucket" finds "kick the bucket"; a two-word noun compound with the keyword is left out', async () => {
    const found = await api.searchPhrases.query({ keyword: 'bucket', limit: 50 });
    expect(found.find((e) => e.phrase === 'kick the bucket')?.meaning).toMatch(/^pass from physical life/);
    expect(phrases(found)).not.toContain('bucket seat');
  });

  // WordNet holds "at sea" (adjective, perplexed) and "freedom of the seas"; "seal off", "in due season" hold "sea"
  // only inside a word, "rock sea bass" is a fish, "Sea of Japan" a name.
  test.each([
    ['sea', ['at sea'], ['seal off', 'in due season', 'rock sea bass', 'sea of japan', 'black sea bass']],
    ['seas', ['at sea', 'freedom of the seas'], ['seal off']],
    [
      'love',
      ['fall in love', 'labour of love', 'in love'],
      ['lovely', 'city of brotherly love', 'love grass'],
    ],
    ['hearts', ['by heart', 'take to heart'], ['heartbreak', 'sweetheart']],
    // Parts of the body, plants, birds, substances and the compass are named, not said.
    [
      'heart',
      ['heart and soul', "break someone's heart"],
      ['atrium of the heart', 'left atrium of the heart', 'line of heart'],
    ],
    ['bird', ['bird of passage'], ['bird of paradise', 'bird of prey', 'bird of jove']],
    ['roses', ['bed of roses'], ['attar of roses', 'rose of jericho']],
    ['water', ['hold water', 'water under the bridge'], ['body of water', 'water of hydration']],
    ['east', [], ['east by north', 'northeast by east']],
  ])('"%s" finds idioms holding it or its lemma as a word: %j, not %j', async (keyword, listed, leftOut) => {
    const found = phrases(await api.searchPhrases.query({ keyword, limit: 50 }));
    expect(found).toEqual(expect.arrayContaining(listed));
    for (const phrase of leftOut) expect(found).not.toContain(phrase);
  });

  test('"heart" lists three-word entries and two-word adverb phrases, with the gloss up to its first ";"', async () => {
    const found = await api.searchPhrases.query({ keyword: 'heart', limit: 50 });
    expect(phrases(found)).toEqual(expect.arrayContaining(['by heart', 'from the heart']));
    expect(phrases(found)).not.toContain('heart attack');
    expect(found.find((e) => e.phrase === 'by heart')?.meaning).toBe('by committing to memory');
    for (const entry of found) expect(entry.meaning).not.toContain(';');
  });
});

// WordNet marks "piece of ass" and "take a shit" obscene, screw and fuck in love's sense of intercourse.
test('idioms, associations and word family follow the vulgar-words setting', async () => {
  const c = service.client({ token: (await service.createUser()).token });
  const lists = async () => {
    const [assIdioms, shitIdioms, loveAssociated, pissFamily] = await Promise.all([
      c.lexiloom.searchPhrases.query({ keyword: 'ass', limit: 50 }),
      c.lexiloom.searchPhrases.query({ keyword: 'shit', limit: 50 }),
      c.lexiloom.getAssociations.query({ word: 'love' }),
      c.rhyme.getWordFamily.query({ word: 'piss', prefs: { cacheResults: false, cacheExpiryHours: 1 } }),
    ]);
    return { idioms: [...phrases(assIdioms), ...phrases(shitIdioms)], loveAssociated, pissFamily };
  };
  const off = await lists();
  expect(off.idioms).not.toContain('piece of ass');
  expect(off.idioms).not.toContain('take a shit');
  expect(off.loveAssociated).not.toContain('screw');
  expect(off.loveAssociated).not.toContain('fuck');
  expect(off.pissFamily).not.toContain('pissing');
  await c.user.patchPreferences.mutate({ lexiloom: { showVulgar: true } });
  const on = await lists();
  expect(on.idioms).toEqual(expect.arrayContaining(['piece of ass', 'take a shit']));
  expect(on.loveAssociated).toEqual(expect.arrayContaining(['screw', 'fuck']));
  expect(on.pissFamily).toContain('pissing');
}, 60_000);

describe('figures of speech', () => {
  test('"simile" gives Simile first', async () => {
    const found = await api.searchFigures.query({ keyword: 'simile', limit: 20 });
    expect(found[0]?.figure).toBe('Simile');
  });

  test('the example returned is the one that matched, else the first', async () => {
    const [byExample] = await api.searchFigures.query({ keyword: 'wildfire', limit: 20 });
    expect(byExample).toEqual(expect.objectContaining({ figure: 'Simile' }));
    expect(byExample?.example).toContain('wildfire');
    const [byName] = await api.searchFigures.query({ keyword: 'oxymoron', limit: 20 });
    expect(byName?.example).toBe('Sweet sorrow of your goodbye');
  });
});

describe('the keyword is text', () => {
  test.each(['(', '\\', '%_', '[a-z]+', '.*'])(
    '"%s" never throws and matches only literally',
    async (keyword) => {
      const [slang, idioms, figures] = await Promise.all([
        api.searchSlang.query({ keyword, limit: 50, maxRegister: 'vulgar' }),
        api.searchPhrases.query({ keyword, limit: 50 }),
        api.searchFigures.query({ keyword, limit: 50 }),
      ]);
      for (const entry of [...slang, ...idioms])
        expect(`${entry.phrase} ${entry.meaning}`.toLowerCase()).toContain(keyword);
      for (const entry of figures)
        expect(`${entry.figure} ${entry.definition} ${entry.example}`.toLowerCase()).toContain(keyword);
    },
  );

  test('"(" finds the figure whose example holds one', async () => {
    const found = await api.searchFigures.query({ keyword: '(', limit: 50 });
    expect(found.map((e) => e.figure)).toContain('Symbolism');
  });

  test('one letter matches word starts, not every text that holds it', async () => {
    const found = await api.searchSlang.query({ keyword: 'z', limit: 50, maxRegister: 'vulgar' });
    expect(phrases(found)).toContain('zonked');
    expect(phrases(found)).not.toContain('bae');
    const words = (e: { phrase: string; meaning: string }) => `${e.phrase} ${e.meaning}`.split(/[^a-z]+/);
    for (const entry of found)
      expect(words(entry).some((w) => w.startsWith('z')) || entry.phrase === 'zonked').toBe(true);
  });

  test('no match answers an empty list', async () => {
    expect(await api.searchPhrases.query({ keyword: 'qqqzzz', limit: 20 })).toEqual([]);
  });
});

describe('bad input', () => {
  const refusal = async (call: Promise<unknown>) => {
    const error = await call.then(
      () => null,
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(TRPCClientError);
    const data = (error as { data?: { code?: string } }).data;
    return { code: data?.code, message: (error as Error).message };
  };

  test.each([
    ['maxRegister "mild"', { keyword: 'love', limit: 20, maxRegister: 'mild' }, /^maxRegister: /],
    ['limit 0', { keyword: 'love', limit: 0, maxRegister: 'strong' }, /^limit: /],
    ['limit 51', { keyword: 'love', limit: 51, maxRegister: 'strong' }, /^limit: /],
    [
      'a keyword of 101 characters',
      { keyword: 'a'.repeat(101), limit: 20, maxRegister: 'strong' },
      /^keyword: Search text is too long \(at most 100 characters\)\.$/,
    ],
  ])('%s is refused naming the field', async (_what, input, message) => {
    const answer = await refusal(api.searchSlang.query(input as never));
    expect(answer.code).toBe('BAD_REQUEST');
    expect(answer.message).toMatch(message);
  });

  test("the word tools' word over 100 characters reads the same text", async () => {
    const c = service.client({ token: (await service.createUser()).token });
    const answer = await refusal(c.thesaurus.getSynonyms.query({ word: 'x'.repeat(150) }));
    expect(answer).toEqual({
      code: 'BAD_REQUEST',
      message: 'word: Search text is too long (at most 100 characters).',
    });
  });

  test('metaphors check their input before anything else', async () => {
    const ai = service.client({ token: (await service.createUser()).token }).ai;
    for (const input of [
      { concept: '', count: 6 },
      { concept: 'love', count: 11 },
      { concept: 'love', count: 6, style: 's'.repeat(51) },
    ]) {
      expect((await refusal(ai.getMetaphors.mutate(input))).code).toBe('BAD_REQUEST');
    }
  });

  test('the searches ask for a session', async () => {
    const answer = await refusal(
      service.client().lexiloom.searchFigures.query({ keyword: 'love', limit: 20 }),
    );
    expect(answer.code).toBe('UNAUTHORIZED');
  });
});

describe('the curated lists', () => {
  test('the shipped lists pass their check', () => {
    expect(() => loadCuratedLists()).not.toThrow();
  });

  const scratch = mkdtempSync(join(tmpdir(), 'versari-curated-'));
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));
  const file = (name: string, content: unknown) => {
    const path = join(scratch, name);
    writeFileSync(path, typeof content === 'string' ? content : JSON.stringify(content));
    return path;
  };
  const goodFigures = () => file('figures.json', [{ figure: 'Simile', definition: 'd', examples: ['e'] }]);
  const goodSlang = () =>
    file('slang.json', [{ phrase: 'bet', meaning: 'okay', register: 'mild', tags: [] }]);

  test.each([
    [
      'a slang entry with an unknown register',
      () => ({
        slang: file('slang.json', [
          { phrase: 'bet', meaning: 'okay', register: 'mild', tags: [] },
          { phrase: 'no cap', meaning: 'true', register: 'spicy', tags: [] },
        ]),
        figures: goodFigures(),
      }),
      /^slang\.json, entry 2 \("no cap"\): register: /,
    ],
    [
      'a figure without examples',
      () => ({
        slang: goodSlang(),
        figures: file('figures.json', [{ figure: 'Irony', definition: 'd', examples: [] }]),
      }),
      /^figures\.json, entry 1 \("Irony"\): examples: /,
    ],
    [
      'a slang entry with a field too many',
      () => ({
        slang: file('slang.json', [{ phrase: 'bet', meaning: 'okay', register: 'mild', tags: [], extra: 1 }]),
        figures: goodFigures(),
      }),
      /^slang\.json, entry 1 \("bet"\): /,
    ],
    [
      'a file that is not JSON',
      () => ({ slang: file('slang.json', '[{'), figures: goodFigures() }),
      /^slang\.json could not be read: /,
    ],
  ])('%s stops the service with file and entry named', async (_what, files, message) => {
    const curatedFiles = files();
    expect(() => loadCuratedLists(curatedFiles)).toThrow(message);
    const dir = mkdtempSync(join(scratch, 'db-'));
    await expect(
      startService({ port: 0, databasePath: join(dir, 's.sqlite'), curatedFiles }),
    ).rejects.toThrow(message);
  });

  test('the lists the service reads by default are the shipped files', () => {
    expect(CURATED_FILES.slang).toMatch(/lexicon\/slang\.json$/);
    expect(CURATED_FILES.figures).toMatch(/lexicon\/figures\.json$/);
  });
});
