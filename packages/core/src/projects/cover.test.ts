import { expect, test } from 'vitest';

import {
  COVER_GLYPHS,
  COVER_PALETTE,
  cutGlyph,
  defaultCover,
  fnv1a32,
  hslToHex,
  isValidCover,
} from './cover';

test.each([
  { text: 'abc', hash: 440920331 },
  { text: '', hash: 2166136261 },
  { text: 'a', hash: 0xe40c292c },
  // Two UTF-16 units, hashed one by one: not the hash of its UTF-8 bytes.
  { text: '\u{1F3B5}', hash: fnvOver([0xd83c, 0xdfb5]) },
])('fnv1a32($text) is $hash', ({ text, hash }) => {
  expect(fnv1a32(text)).toBe(hash);
});

/** The published FNV-1a steps over given units, with exact integer arithmetic. */
function fnvOver(units: number[]): number {
  let hash = 2166136261n;
  for (const unit of units) hash = ((hash ^ BigInt(unit)) * 16777619n) % 2n ** 32n;
  return Number(hash);
}

test('defaultCover("abc") is the worked example, and the same seed always gives the same cover', () => {
  expect(defaultCover('abc')).toEqual({
    kind: 'gradient',
    gradientFrom: '#5031d8',
    gradientTo: '#9f2376',
    angle: 247,
    glyph: COVER_GLYPHS[17],
  });
  expect(defaultCover('Night Drive')).toEqual(defaultCover('Night Drive'));
});

test('every derived cover and every preset passes the cover checks', () => {
  for (let i = 0; i < 500; i += 1) expect(isValidCover(defaultCover(`seed ${i}`))).toBe(true);
  for (const glyph of COVER_GLYPHS) expect(isValidCover({ ...defaultCover('x'), glyph })).toBe(true);
  for (const preset of COVER_PALETTE) expect(isValidCover({ ...defaultCover('x'), ...preset })).toBe(true);
});

test.each([
  { h: 0, s: 0, l: 50, hex: '#808080' },
  { h: 0, s: 100, l: 50, hex: '#ff0000' },
  { h: 120, s: 100, l: 25, hex: '#008000' },
  { h: 251, s: 68, l: 52, hex: '#5031d8' },
])('HSL($h, $s%, $l%) is $hex', ({ h, s, l, hex }) => {
  expect(hslToHex(h, s, l)).toBe(hex);
});

test.each([
  { name: 'a short glyph', text: '🔥', cut: '🔥' },
  { name: '20 units of letters', text: 'abcdefghijklmnopqrst', cut: 'abcdefghijklmnop' },
  { name: 'emoji across the 16th unit', text: 'abcdefghijklmno🔥', cut: 'abcdefghijklmno' },
  // One family emoji of 11 units, then another: the second does not fit and is not split.
  { name: 'two family emoji', text: '👨‍👩‍👧‍👦👨‍👩‍👧‍👦', cut: '👨‍👩‍👧‍👦' },
  // A single grapheme longer than 16 units is cut at its last whole code point.
  { name: 'one grapheme of 20 units', text: 'a' + '\u0301'.repeat(19), cut: 'a' + '\u0301'.repeat(15) },
])('cutGlyph: $name', ({ text, cut }) => {
  const result = cutGlyph(text);
  expect(result).toBe(cut);
  expect(result.length).toBeLessThanOrEqual(16);
  expect(isValidCover({ ...defaultCover('x'), glyph: result })).toBe(true);
});

test('a lone surrogate is not a cover glyph', () => {
  expect(isValidCover({ ...defaultCover('x'), glyph: '\ud83d' })).toBe(false);
  expect(isValidCover({ ...defaultCover('x'), glyph: 'a\udc25' })).toBe(false);
});
