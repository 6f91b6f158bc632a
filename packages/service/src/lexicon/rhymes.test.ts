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
  findRhymes(data.pronunciations, data.rhymes, word, limit);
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

  test('each list keeps to the limit, in order of confidence and then frequency', () => {
    const answer = rhymes('night', 25);
    expect(answer.assonance).toHaveLength(25);
    const keys = answer.near.map((r) => [r.confidence, r.frequency ?? -1] as const);
    for (let i = 1; i < keys.length; i++) {
      const [c0, f0] = keys[i - 1]!;
      const [c1, f1] = keys[i]!;
      expect(c0 > c1 || (c0 === c1 && f0 >= f1)).toBe(true);
    }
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
