// @vitest-environment happy-dom
import { describe, expect, test } from 'vitest';

import {
  buildRhymeRowVM,
  filterBySyllables,
  filterObscure,
  groupBySyllables,
  moveResultFocus,
  sortResults,
  truncateGloss,
  type RhymeResult,
  type RhymeSortOrder,
} from './results';

const r = (word: string, extra: Partial<RhymeResult> = {}): RhymeResult => ({
  word,
  syllables: 1,
  confidence: 1,
  rhymeType: 'perfect',
  ...extra,
});
const words = (list: RhymeResult[]) => list.map((x) => x.word);

describe('truncateGloss', () => {
  test.each([
    ['exactly 90 characters stays whole', 'a'.repeat(90), 'a'.repeat(90)],
    ['91 with a space as the 91st is cut before it', `${'a'.repeat(90)} b`, `${'a'.repeat(90)}…`],
    ['200 without spaces is cut at 90', 'x'.repeat(200), `${'x'.repeat(90)}…`],
    ['a long one is cut at its last space within 91', `${'word '.repeat(30)}`, `${'word '.repeat(17)}word…`],
  ])('%s', (_label, text, expected) => {
    expect(truncateGloss(text)).toBe(expected);
  });
});

describe('sortResults', () => {
  const list = [
    r('Beta', { frequency: 5, syllables: 2 }),
    r('alpha', { syllables: 3 }),
    r('gamma', { frequency: 9, syllables: 2 }),
    r('beta', { frequency: 5, syllables: 1 }),
    r('delta', { syllables: 1 }),
  ];
  test.each([
    ['relevance', ['Beta', 'alpha', 'gamma', 'beta', 'delta']],
    // Without a frequency a result goes last, alphabetically; words equal but for case keep their order.
    ['frequency', ['gamma', 'Beta', 'beta', 'alpha', 'delta']],
    ['syllables', ['beta', 'delta', 'Beta', 'gamma', 'alpha']],
    ['alphabetical', ['alpha', 'Beta', 'beta', 'delta', 'gamma']],
  ] as const)('%s', (order, expected) => {
    const input = [...list];
    expect(words(sortResults(input, order))).toEqual(expected);
    expect(input).toEqual(list);
  });

  test('relevance keeps the given order but puts words marked uncommon last; unmarked ones count as common', () => {
    const given = [
      r('deneuve', { isCommon: false }),
      r('above'),
      r('breedlove', { isCommon: false }),
      r('glove', { isCommon: true }),
      r('of', { isCommon: true }),
    ];
    expect(words(sortResults(given, 'relevance'))).toEqual(['above', 'glove', 'of', 'deneuve', 'breedlove']);
  });

  test('an unknown order is an error naming it', () => {
    expect(() => sortResults(list, 'random' as RhymeSortOrder)).toThrow(
      'sortResults: unhandled RhymeSortOrder "random"',
    );
  });
});

describe('list functions', () => {
  test('filterObscure hides only results marked uncommon', () => {
    const list = [
      r('a', { isCommon: false }),
      r('b'),
      r('c', { isCommon: true }),
      r('d', { isCommon: false }),
    ];
    expect(filterObscure(list, false)).toEqual({ visible: list, hiddenCount: 0 });
    const { visible, hiddenCount } = filterObscure(list, true);
    expect([words(visible), hiddenCount]).toEqual([['b', 'c'], 2]);
  });

  test('filterBySyllables and groupBySyllables keep the input order', () => {
    const list = [r('a', { syllables: 2 }), r('b'), r('c', { syllables: 2 }), r('d')];
    expect(words(filterBySyllables(list, 2))).toEqual(['a', 'c']);
    expect(words(filterBySyllables(list, undefined))).toEqual(['a', 'b', 'c', 'd']);
    expect(groupBySyllables(list).map((g) => [g.syllables, words(g.results)])).toEqual([
      [1, ['b', 'd']],
      [2, ['a', 'c']],
    ]);
  });

  test('the row view model: labels, percentage, gloss only with definitions on, tail highlight', () => {
    const vm = buildRhymeRowVM(
      r('together', {
        syllables: 3,
        confidence: 0.876,
        partOfSpeech: 'adv',
        definition: 'd',
        matchedSyllables: 2,
      }),
      { showDefinitions: true },
    );
    expect(vm).toEqual({
      word: 'together',
      syllableLabel: '3 syl',
      posLabel: 'adverb',
      gloss: 'd',
      confidencePct: 88,
      tailHighlight: { syllableCount: 2, charStart: 2 },
    });
    const plain = buildRhymeRowVM(r('x', { partOfSpeech: 'toString', definition: 'd' }), {
      showDefinitions: false,
    });
    expect([plain.posLabel, plain.gloss, plain.tailHighlight]).toEqual([undefined, undefined, undefined]);
  });
});

describe('moveResultFocus', () => {
  function rows(n: number) {
    const container = document.createElement('div');
    for (let i = 0; i < n; i++) {
      const row = document.createElement('div');
      row.tabIndex = 0;
      row.dataset.testid = 'rhyme.result.item';
      row.textContent = `row ${i}`;
      container.append(row);
    }
    document.body.append(container);
    return container;
  }
  const focusedText = () => document.activeElement?.textContent;

  test('no row focused: +1 focuses the first, -1 the last; at the ends it stays', () => {
    const list = rows(3);
    moveResultFocus(list, -1);
    expect(focusedText()).toBe('row 2');
    moveResultFocus(list, 1);
    expect(focusedText()).toBe('row 2');
    (document.activeElement as HTMLElement).blur();
    moveResultFocus(list, 1);
    expect(focusedText()).toBe('row 0');
    moveResultFocus(list, -1);
    expect(focusedText()).toBe('row 0');
    moveResultFocus(list, 1);
    expect(focusedText()).toBe('row 1');
    list.remove();
  });

  test('without a container or rows nothing happens', () => {
    expect(() => moveResultFocus(null, 1)).not.toThrow();
    const empty = rows(0);
    moveResultFocus(empty, 1);
    expect(document.activeElement).toBe(document.body);
    empty.remove();
  });
});
