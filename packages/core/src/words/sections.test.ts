import { describe, expect, test } from 'vitest';

import type { RhymeResult } from './results';
import { buildMultiSections, buildWordSections, type WordSectionsInput } from './sections';

const r = (word: string, extra: Partial<RhymeResult> = {}): RhymeResult => ({
  word,
  syllables: 1,
  confidence: 1,
  rhymeType: 'perfect',
  ...extra,
});
const base: WordSectionsInput = {
  perfect: [],
  near: [],
  assonance: [],
  soundsLike: [],
  syllableFilter: undefined,
  displayMode: 'grouped',
  sortOrder: 'relevance',
  hideObscureWords: false,
  revealedSections: new Set(),
};
const shape = (sections: ReturnType<typeof buildWordSections>) =>
  sections.map((s) => [s.key, s.title, s.results.map((x) => x.word), s.hiddenCount]);

describe('word sections', () => {
  test('a phrase goes under Phrases (perfect, near, assonance, sounds-like order); empty sections drop', () => {
    const sections = buildWordSections({
      ...base,
      perfect: [r('glove'), r('true love')],
      near: [r('above all', { rhymeType: 'near' }), r('enough', { rhymeType: 'near' })],
      soundsLike: [r('live it', { rhymeType: 'sounds-like' })],
    });
    expect(shape(sections)).toEqual([
      ['perfect', 'Perfect', ['glove'], 0],
      ['near', 'Near', ['enough'], 0],
      ['phrases', 'Phrases', ['true love', 'above all', 'live it'], 0],
    ]);
  });

  test('flat: single words of every type first, then the phrases, as one "Results" section', () => {
    const sections = buildWordSections({
      ...base,
      displayMode: 'flat',
      perfect: [r('a b'), r('glove')],
      near: [r('enough', { rhymeType: 'near' })],
    });
    expect(shape(sections)).toEqual([['flat', 'Results', ['glove', 'enough', 'a b'], 0]]);
    expect(buildWordSections({ ...base, displayMode: 'flat' })).toEqual([]);
  });

  test('syllable groups in ascending count, each in the sorted order', () => {
    const [perfect] = buildWordSections({
      ...base,
      displayMode: 'syllables',
      sortOrder: 'alphabetical',
      perfect: [r('shove'), r('above', { syllables: 2 }), r('dove')],
    });
    expect(perfect!.syllableGroups!.map((g) => [g.syllables, g.results.map((x) => x.word)])).toEqual([
      [1, ['dove', 'shove']],
      [2, ['above']],
    ]);
  });

  test('the syllable filter drops sections without such results; Phrases keeps only matching phrases', () => {
    const sections = buildWordSections({
      ...base,
      syllableFilter: 2,
      perfect: [r('glove'), r('true love', { syllables: 2 }), r('a b c', { syllables: 3 })],
      near: [r('enough', { syllables: 2, rhymeType: 'near' })],
    });
    expect(shape(sections)).toEqual([
      ['near', 'Near', ['enough'], 0],
      ['phrases', 'Phrases', ['true love'], 0],
    ]);
  });

  test('hidden obscure words: a section of only obscure words keeps its header with its count; revealed lists them', () => {
    const near = ['x', 'y', 'z'].map((w) => r(w, { isCommon: false, rhymeType: 'near' }));
    const input = {
      ...base,
      hideObscureWords: true,
      near,
      perfect: [r('glove'), r('guv', { isCommon: false })],
    };
    expect(shape(buildWordSections(input))).toEqual([
      ['perfect', 'Perfect', ['glove'], 1],
      ['near', 'Near', [], 3],
    ]);
    expect(shape(buildWordSections({ ...input, revealedSections: new Set(['near']) }))).toEqual([
      ['perfect', 'Perfect', ['glove'], 1],
      ['near', 'Near', ['x', 'y', 'z'], 3],
    ]);
  });

  test('a result whose isCommon is missing is never hidden', () => {
    expect(shape(buildWordSections({ ...base, hideObscureWords: true, perfect: [r('glove')] }))).toEqual([
      ['perfect', 'Perfect', ['glove'], 0],
    ]);
  });
});

describe('multi-syllable sections', () => {
  test('depth 3 titles the matches; a word without matched syllables goes to Suggestions', () => {
    const sections = buildMultiSections({
      results: [r('station', { matchedSyllables: 3 }), r('art'), r('open heart', { matchedSyllables: 3 })],
      resolvedSyllables: 3,
      sortOrder: 'alphabetical',
      hideObscureWords: false,
      revealedSections: new Set(),
    });
    expect(shape(sections)).toEqual([
      ['multi-matches', '3-Syllable Matches', ['open heart', 'station'], 0],
      ['multi-phrases', 'Suggestions', ['art'], 0],
    ]);
    expect(sections[0]!.syllableGroups).toBeUndefined();
  });
});
