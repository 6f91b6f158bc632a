import { describe, expect, test } from 'vitest';

import {
  adjustLightness,
  bestContrastOn,
  contrastRatio,
  hexToHsl,
  hexToRgb,
  hslToHex,
  relativeLuminance,
  withAlpha,
} from './colour';

describe('hexToRgb', () => {
  test.each([
    { hex: '#9D4EDD', rgb: [157, 78, 221] },
    { hex: '9d4edd', rgb: [157, 78, 221] },
    { hex: '#fff', rgb: [255, 255, 255] },
    { hex: 'f0a', rgb: [255, 0, 170] },
    // Only the first six digits count: an alpha pair is not read.
    { hex: '#9D4EDD80', rgb: [157, 78, 221] },
  ])('$hex', ({ hex, rgb }) => {
    expect(hexToRgb(hex)).toEqual(rgb);
  });
});

test('withAlpha writes rgba() with comma-and-blank separators', () => {
  expect(withAlpha('#9D4EDD', 0.3)).toBe('rgba(157, 78, 221, 0.3)');
  expect(withAlpha('#000', 0.85)).toBe('rgba(0, 0, 0, 0.85)');
});

test.each([
  { hex: '#808080', hsl: [0, 0, 50.2] },
  { hex: '#ff0000', hsl: [0, 100, 50] },
  { hex: '#00ff00', hsl: [120, 100, 50] },
  { hex: '#0000ff', hsl: [240, 100, 50] },
  { hex: '#ff00ff', hsl: [300, 100, 50] },
])('hexToHsl $hex', ({ hex, hsl }) => {
  const [h, s, l] = hexToHsl(hex);
  expect([h, s, Math.round(l * 10) / 10]).toEqual(hsl);
});

describe('hslToHex', () => {
  test.each([
    { hsl: [0, 0, 50], hex: '#808080' },
    { hsl: [270, 0, 20], hex: '#333333' },
    { hsl: [0, 100, 50], hex: '#ff0000' },
    { hsl: [480, 100, 50], hex: '#00ff00' },
    { hsl: [0, 0, 100], hex: '#ffffff' },
  ])('$hsl -> $hex', ({ hsl, hex }) => {
    expect(hslToHex(hsl[0]!, hsl[1]!, hsl[2]!)).toBe(hex);
  });

  test('round-trips the colours the pickers write', () => {
    for (const hex of ['#9d4edd', '#0a0e27', '#16213e', '#38a169', '#e53e3e', '#63b3ed', '#f0b429']) {
      expect(hslToHex(...hexToHsl(hex))).toBe(hex);
    }
  });
});

test.each([
  { hex: '#808080', delta: 4, out: '#8a8a8a' },
  { hex: '#808080', delta: -4, out: '#767676' },
  { hex: '#f0f0f0', delta: 50, out: '#ffffff' },
  { hex: '#101010', delta: -50, out: '#000000' },
])('adjustLightness($hex, $delta) clamps to 0..100', ({ hex, delta, out }) => {
  expect(adjustLightness(hex, delta)).toBe(out);
});

test('luminance and contrast follow WCAG 2', () => {
  expect(relativeLuminance('#ffffff')).toBe(1);
  expect(relativeLuminance('#000000')).toBe(0);
  expect(relativeLuminance('#808080')).toBeCloseTo(0.2159, 4);
  expect(contrastRatio('#ffffff', '#000000')).toBe(21);
  expect(contrastRatio('#000000', '#ffffff')).toBe(21);
  expect(contrastRatio('#777777', '#ffffff')).toBeCloseTo(4.48, 2);
});

describe('bestContrastOn', () => {
  test('picks the candidate that stands out most', () => {
    expect(bestContrastOn('#0A0E27', ['#1a1a2e', '#ffffff'])).toBe('#ffffff');
    expect(bestContrastOn('#f5f5fa', ['#ffffff', '#1a1a2e'])).toBe('#1a1a2e');
  });
  test('keeps the earlier candidate on a tie', () => {
    expect(bestContrastOn('#000000', ['#FFFFFF', '#ffffff'])).toBe('#FFFFFF');
  });
  test('refuses an empty list', () => {
    expect(() => bestContrastOn('#000000', [])).toThrow(
      'bestContrastOn requires at least one candidate colour',
    );
  });
});

test('text that is not hex gives values a browser ignores, and never throws', () => {
  expect(() => adjustLightness('rebeccapurple', 10)).not.toThrow();
  expect(withAlpha('rgb(1, 2, 3)', 0.5)).toContain('NaN');
  expect(() => bestContrastOn('bogus', ['#ffffff', '#1a1a2e'])).not.toThrow();
});
