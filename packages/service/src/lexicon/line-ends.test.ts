import { expect, test } from 'vitest';

import { LINE_END_PALETTE, lineEndRhymes, stressPatterns, suffixKey } from './line-ends.js';
import { readPronunciations } from './pronunciations.js';

// A few entries written as the dictionary writes them.
const data = readPronunciations({
  heart: 'HH AA1 R T',
  apart: 'AH0 P AA1 R T',
  love: 'L AH1 V',
  above: 'AH0 B AH1 V',
  night: 'N AY1 T',
  "don't": 'D OW1 N T',
  "won't": 'W OW1 N T',
  well: 'W EH1 L',
  "we'll": 'W IY1 L',
  bell: 'B EH1 L',
  together: 'T AH0 G EH1 DH ER0',
  the: 'DH AH0',
  'the(2)': 'DH IY0',
  hmm: 'HH M',
});

test.each([
  [['HH', 'AA1', 'R', 'T'], 'AA R T'],
  [['AH0', 'P', 'AA1', 'R', 'T'], 'AA R T'],
  // The last primary stress, not a secondary one after it.
  [['K', 'AA1', 'L', 'AH0', 'F', 'AO2', 'R', 'N', 'Y', 'AH0'], 'AA L AH F AO R N Y AH'],
  // No primary stress: from the last vowel.
  [['DH', 'AH0'], 'AH'],
  [['HH', 'M'], null],
])('suffix of %j is %j', (phonemes, key) => {
  expect(suffixKey(phonemes)).toBe(key);
});

test('groups by suffix, one colour each in order of first appearance; a lone word and unknown words are left out', () => {
  const answer = lineEndRhymes(data, ['love', 'heart', 'night', 'apart', 'above', 'zzyzx', 'love']);
  expect(Object.keys(answer).sort()).toEqual(['above', 'apart', 'heart', 'love']);
  expect(answer.love).toEqual({ suffixKey: 'AH V', color: LINE_END_PALETTE[0], words: ['love', 'above'] });
  expect(answer.heart).toMatchObject({
    suffixKey: 'AA R T',
    color: LINE_END_PALETTE[1],
    words: ['heart', 'apart'],
  });
  expect(answer.apart!.color).toBe(answer.heart!.color);
  expect(LINE_END_PALETTE.length).toBeGreaterThanOrEqual(8);
  for (const colour of LINE_END_PALETTE) expect(colour).toMatch(/^#[0-9A-F]{6}40$/);
});

test('the same word at two line ends does not rhyme with itself', () => {
  expect(lineEndRhymes(data, ['love', 'love'])).toEqual({});
});

test('"dont" finds "don\'t" and pairs with "wont"; "well" stays the word it spells', () => {
  const answer = lineEndRhymes(data, ['dont', 'wont', 'well', 'bell']);
  expect(answer.dont).toMatchObject({ suffixKey: 'OW N T', words: ['dont', 'wont'] });
  expect(answer.well).toMatchObject({ suffixKey: 'EH L', words: ['well', 'bell'] });
});

test('stress digits joined by "-", from the first pronunciation; words without vowels or entries are left out', () => {
  expect(stressPatterns(data, ['together', 'heart', 'the', 'hmm', 'zzyzx', 'dont'])).toEqual({
    together: '0-1-0',
    heart: '1',
    the: '0',
    dont: '1',
  });
});
