import { describe, expect, test } from 'vitest';

import { RHYME_RECENT_KEY } from '../storage/accountScope';
import type { RecentSearchStorage } from '../storage/localStore';
import { addRecentSearch, clearRecentSearches, loadRecentSearches } from './recent-searches';
import {
  aiCount,
  aiWords,
  depthChipTitle,
  echoLine,
  effectiveDisplayMode,
  effectiveSort,
  hasMore,
  mainLimit,
  multiLimit,
  shownCount,
  showAll,
  showMore,
  soundsLikeLimit,
} from './rhyme-panel-model';
import type { RhymeResult } from './results';

const prefs = (maxResultsPerType: number, maxTotalResults = 150) => ({ maxResultsPerType, maxTotalResults });

describe('limits and paging', () => {
  test.each([
    // per type, more on near, limits sent, multi limit, AI count
    [25, {}, 25, 25, 25, 25, 10],
    [100, {}, 100, 100, 50, 50, 10],
    [25, { near: 50 }, 25, 50, 25, 25, 10],
    [3, { 'sounds-like': 80 }, 3, 3, 50, 3, 3],
    [0, {}, 1, 1, 1, 1, 1],
  ])('maxResultsPerType %i with %j', (per, extra, shownPerfect, main, sounds, multi, ai) => {
    const p = prefs(per);
    expect([
      shownCount(p, extra, 'perfect'),
      mainLimit(p, extra),
      soundsLikeLimit(p, extra),
      multiLimit(p),
      aiCount(p),
    ]).toEqual([shownPerfect, main, sounds, multi, ai]);
  });

  test('Show more adds 25 to the page; Show all takes the total cap; the cap bounds what shows', () => {
    const p = prefs(25, 60);
    const more = showMore(p, {}, 'near');
    expect(more).toEqual({ near: 50 });
    expect(mainLimit(p, more)).toBe(50);
    expect(showMore(p, more, 'near')).toEqual({ near: 75 });
    expect(shownCount(p, showMore(p, more, 'near'), 'near')).toBe(60);
    expect(showAll(p, {}, 'sounds-like')).toEqual({ 'sounds-like': 60 });
    expect(soundsLikeLimit(p, showAll(p, {}, 'sounds-like'))).toBe(50);
  });

  test.each([
    ['more than the page', 30, {}, true],
    ['exactly the limit asked: may have more', 25, {}, true],
    ['fewer than asked', 24, {}, false],
    ['all shown but the answer filled the raised limit', 50, { perfect: 50 }, true],
  ])('hasMore: %s', (_label, total, extra, expected) => {
    expect(hasMore(prefs(25), extra, 'perfect', total)).toBe(expected);
  });
});

describe('readings of the stored settings', () => {
  test.each([
    ['word', 'frequency', false, 'relevance'],
    ['word', 'frequency', true, 'frequency'],
    ['word', 'random', true, 'relevance'],
    ['word', 'syllables', false, 'syllables'],
    ['multi', 'syllables', true, 'relevance'],
    ['multi', 'frequency', false, 'frequency'],
    ['multi', undefined, false, 'relevance'],
  ] as const)('%s mode reads sortOrder %s (frequency data %s) as %s', (mode, stored, freq, expected) => {
    expect(effectiveSort(mode, stored, freq)).toBe(expected);
  });

  test.each([
    ['confidence', 'flat'],
    ['syllables', 'syllables'],
    ['nonsense', 'grouped'],
  ])('displayMode %s reads %s', (stored, expected) => {
    expect(effectiveDisplayMode(stored)).toBe(expected);
  });
});

describe('AI words, echo and depth titles', () => {
  const r = (word: string): RhymeResult => ({ word, syllables: 1, confidence: 1, rhymeType: 'perfect' });
  test('AI words skip empty entries, shown words and repeats (ignoring case), up to the count', () => {
    expect(aiWords(['', 'Glove', 'dove', 'DOVE', 'above', 'shove'], [[r('glove')]], 2)).toEqual([
      'dove',
      'above',
    ]);
    expect(aiWords(undefined, [], 5)).toEqual([]);
  });

  test.each([
    [{ syllables: 2, queryPhonemes: ['N', 'EY1', 'SH', 'AH0', 'N'] }, 'echo'],
    [
      { syllables: 3, querySyllableCount: 1 },
      '"heart" has 1 syllable — showing broader suggestions instead of an exact 3-syllable match.',
    ],
    [{ syllables: 2, querySyllableCount: 2 }, 'Rhyming on the last 2 syllables of "heart"'],
    [{ syllables: 1, queryPhonemes: ['HH', 'M'] }, 'Rhyming on the last 1 syllable of "heart"'],
  ])('echo line for %j', (answer, expected) => {
    const line = echoLine('heart', answer);
    expect(line.kind === 'echo' ? 'echo' : line.text).toBe(expected);
  });

  test('depth chip titles', () => {
    expect(depthChipTitle('love', 3, 1)).toBe('"love" has only 1 syllable');
    expect(depthChipTitle('love', 2, undefined)).toBe('Rhyme on the last 2 syllables');
    expect(depthChipTitle('love', 'auto', 1)).toBe(
      'Automatically pick how many trailing syllables to rhyme on',
    );
  });
});

describe('recent searches', () => {
  function memory(initial?: string, failing = false): RecentSearchStorage & { value: string | null } {
    const store = {
      value: initial ?? null,
      getItem: (name: string) => {
        if (failing) throw new Error('denied');
        return name === RHYME_RECENT_KEY ? store.value : null;
      },
      setItem: (name: string, text: string) => {
        if (failing) throw new Error('denied');
        if (name === RHYME_RECENT_KEY) store.value = text;
      },
    };
    return store;
  }

  test.each([
    ['absent', undefined],
    ['not JSON', '{oops'],
    ['not an array', '{"a":1}'],
    ['not all strings', '["a",2]'],
  ])('%s reads as an empty list', (_label, value) => {
    expect(loadRecentSearches(memory(value))).toEqual([]);
  });

  test('the same word again (any case) stays once and first; the 16th drops the oldest; cut to 100', () => {
    const storage = memory();
    addRecentSearch(storage, 'love');
    addRecentSearch(storage, 'heart');
    expect(addRecentSearch(storage, ' LOVE ')).toEqual(['LOVE', 'heart']);
    for (let i = 0; i < 15; i++) addRecentSearch(storage, `w${i}`);
    const list = loadRecentSearches(storage);
    expect([list.length, list[0], list.at(-1)]).toEqual([15, 'w14', 'w0']);
    expect(addRecentSearch(storage, 'x'.repeat(120))[0]).toHaveLength(100);
    expect(addRecentSearch(storage, '   ')).toEqual(loadRecentSearches(storage));
    clearRecentSearches(storage);
    expect(storage.value).toBe('[]');
  });

  test('failing storage never throws', () => {
    const storage = memory(undefined, true);
    expect(loadRecentSearches(storage)).toEqual([]);
    expect(addRecentSearch(storage, 'love')).toEqual(['love']);
    expect(() => clearRecentSearches(storage)).not.toThrow();
  });
});
