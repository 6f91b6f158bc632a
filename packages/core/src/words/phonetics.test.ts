import { describe, expect, test } from 'vitest';

import {
  phonemesToSyllables,
  readablePhoneme,
  stressOf,
  syllableEcho,
  tailHighlightStart,
} from './phonetics';

describe('phonetics', () => {
  test.each([
    [
      ['B', 'AH0', 'N', 'AE1', 'N', 'AH0'],
      ['buh', 'NA', 'nuh'],
    ],
    [['S', 'T', 'R', 'EH1', 'NG', 'K', 'TH', 'S'], ['STREHNGKTHS']],
    [
      ['N', 'EY1', 'SH', 'AH0', 'N'],
      ['NAY', 'shuhn'],
    ],
    // A phrase's words as the pronouncing dictionary has them: carry K AE1 R IY0, me M IY1, home HH OW1 M; hold
    // HH OW1 L D, tonight T AH0 N AY1 T; broken B R OW1 K AH0 N, heart HH AA1 R T; a syllable begins with the
    // consonants that can begin one.
    [
      ['K', 'AE1', 'R', 'IY0', 'M', 'IY1', 'HH', 'OW1', 'M'],
      ['KA', 'ree', 'MEE', 'HOHM'],
    ],
    [
      ['HH', 'OW1', 'L', 'D', 'M', 'IY1', 'T', 'AH0', 'N', 'AY1', 'T'],
      ['HOHLD', 'MEE', 'tuh', 'NAIT'],
    ],
    [
      ['B', 'R', 'OW1', 'K', 'AH0', 'N', 'HH', 'AA1', 'R', 'T'],
      ['BROH', 'kuhn', 'HAHRT'],
    ],
    [
      ['M', 'AA1', 'N', 'S', 'T', 'R', 'AH0', 'S'],
      ['MAHN', 'struhs'],
    ],
    [['HH', 'M'], []],
    [['AY'], ['ai']],
  ])('phonemesToSyllables(%j) reads %j', (phonemes, texts) => {
    expect(phonemesToSyllables(phonemes).map((s) => s.text)).toEqual(texts);
  });

  test('stress marks a syllable by its vowel: 1 and 2 are stressed, 0 and none are not', () => {
    expect(
      phonemesToSyllables(['AH2', 'N', 'D', 'ER0', 'S', 'T', 'AE1', 'N', 'D']).map((s) => s.stressed),
    ).toEqual([true, false, true]);
  });

  test.each([
    [2, [false, true, true]],
    [0, [false, false, false]],
    [7, [true, true, true]],
    [-1, [false, false, false]],
  ])('syllableEcho with n = %i marks the last n matched', (n, matched) => {
    expect(syllableEcho(['B', 'AH0', 'N', 'AE1', 'N', 'AH0'], n).syllables.map((s) => s.matched)).toEqual(
      matched,
    );
  });

  test('consonants only give no echo', () => {
    expect(syllableEcho(['HH', 'M'], 2).syllables).toEqual([]);
  });

  test.each([
    ['together', 2, 2],
    ['together', 1, 4],
    ['rhythm', 1, 0],
    ['rhythm', 0, 6],
    ['love', undefined, 4],
    ['station', 5, 0],
    ['NATION', 1, 2],
    // The highlight starts where a syllable does, never inside one, and a phrase's at a word.
    ['granddaughter', 2, 5],
    ['harmony', 2, 3],
    ['monstrous', 1, 3],
    ['spoken start', 1, 7],
    ['spoken start', 2, 3],
    ['dead-end', 1, 5],
  ])('tailHighlightStart(%s, %s) is %i', (word, n, start) => {
    expect(tailHighlightStart(word, n)).toBe(start);
  });

  test.each([
    ['AH1', 'uh', 1],
    ['zh', 'zh', -1],
    ['QQ', 'qq', -1],
    ['IY0', 'ee', 0],
  ])('%s reads %s with stress %i', (p, text, stress) => {
    expect(readablePhoneme(p)).toBe(text);
    expect(stressOf(p)).toBe(stress);
  });
});
