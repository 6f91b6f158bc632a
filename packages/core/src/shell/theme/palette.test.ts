import { describe, expect, test } from 'vitest';

import { defaultSection, type AppearancePreferences } from '../../prefs';
import { adjustLightness, contrastRatio, relativeLuminance } from './colour';
import {
  DARK_BASE_PALETTE,
  LIGHT_BASE_PALETTE,
  derivePalette,
  type Palette,
  type ResolvedTheme,
} from './palette';

const look = (patch: Partial<AppearancePreferences> = {}): AppearancePreferences => ({
  ...defaultSection('appearance'),
  ...patch,
});
const surfacesOf = (p: Palette) => [p.surfaceBase, p.surface1, p.surface2, p.surface3, p.surface4];
const worstContrast = (colour: string, p: Palette) =>
  Math.min(...surfacesOf(p).map((surface) => contrastRatio(colour, surface)));

describe('the default look', () => {
  test('dark: the base surfaces, the accent as focus ring, only the colours that need it corrected', () => {
    const p = derivePalette(look(), 'dark');
    expect(p.isDark).toBe(true);
    expect(p.background).toBe('#0A0E27');
    expect(surfacesOf(p)).toEqual([
      DARK_BASE_PALETTE.surface0,
      DARK_BASE_PALETTE.surface1,
      DARK_BASE_PALETTE.surface2,
      DARK_BASE_PALETTE.surface3,
      DARK_BASE_PALETTE.surface4,
    ]);
    expect(p.focusRing).toBe('#9D4EDD');
    expect(p.success).toBe('#38A169');
    expect(p.info).toBe('#63B3ED');
    expect(p.danger).not.toBe('#E53E3E');
    expect(worstContrast(p.danger, p)).toBeGreaterThanOrEqual(4.5);
    // The first 4-point step that reaches 4.5 wins, not a later one.
    expect([adjustLightness('#E53E3E', 4), adjustLightness('#E53E3E', 8)]).toContain(p.danger);
    if (p.danger === adjustLightness('#E53E3E', 8))
      expect(worstContrast(adjustLightness('#E53E3E', 4), p)).toBeLessThan(4.5);
    expect(p.textMuted).toBe(adjustLightness('#808080', 4));
    expect(p.textOnAccent).toBe('#ffffff');
  });

  test('light: a white background and the light base palette, though the colour is the dark default', () => {
    const p = derivePalette(look(), 'light');
    expect(p.background).toBe('#ffffff');
    expect(surfacesOf(p)).toEqual([
      LIGHT_BASE_PALETTE.surface0,
      LIGHT_BASE_PALETTE.surface1,
      LIGHT_BASE_PALETTE.surface2,
      LIGHT_BASE_PALETTE.surface3,
      LIGHT_BASE_PALETTE.surface4,
    ]);
    expect(p.inputBg).toBe('#ffffff');
    expect(p.inputScheme).toBe('light');
  });
});

test.each<{ theme: ResolvedTheme; patch: Partial<AppearancePreferences>; background: string }>([
  {
    theme: 'light',
    patch: { backgroundVariant: 'gradient' },
    background: 'linear-gradient(135deg, #0A0E27, #16213E)',
  },
  {
    theme: 'dark',
    patch: {
      backgroundVariant: 'gradient',
      gradientAngle: 90,
      gradientStartColor: '#111111',
      gradientEndColor: '#222222',
    },
    background: 'linear-gradient(90deg, #111111, #222222)',
  },
  { theme: 'light', patch: { backgroundVariant: 'noise' }, background: '#0A0E27' },
  { theme: 'light', patch: { backgroundVariant: 'mesh' }, background: '#0A0E27' },
  { theme: 'dark', patch: { backgroundVariant: 'mesh', backgroundColor: '#202030' }, background: '#202030' },
  { theme: 'light', patch: { backgroundColor: '#FAF3E0' }, background: '#FAF3E0' },
  // The default test ignores case.
  { theme: 'light', patch: { backgroundColor: '#0a0e27' }, background: '#ffffff' },
])('background: $theme with $patch', ({ theme, patch, background }) => {
  expect(derivePalette(look(patch), theme).background).toBe(background);
});

test.each<{ theme: ResolvedTheme; background: string; steps: number[] }>([
  { theme: 'dark', background: '#202030', steps: [5, 10, 2.5, 7.5] },
  { theme: 'light', background: '#faf3e0', steps: [-3, -6, -1.5, -4.5] },
])('a custom background shades the surfaces from it ($theme)', ({ theme, background, steps }) => {
  const p = derivePalette(look({ backgroundColor: background }), theme);
  expect(p.surfaceBase).toBe(background);
  expect([p.surface1, p.surface2, p.surface3, p.surface4]).toEqual(
    steps.map((delta) => adjustLightness(background, delta)),
  );
  expect(p.inputBg).toBe(p.surface4);
});

// Whatever the look, the corrected colours stand out on every surface where the search can reach it.
describe.each<{ name: string; theme: ResolvedTheme; patch: Partial<AppearancePreferences> }>([
  { name: 'default dark', theme: 'dark', patch: {} },
  { name: 'default light', theme: 'light', patch: {} },
  { name: 'dark on mid grey', theme: 'dark', patch: { backgroundColor: '#3a3a4a' } },
  { name: 'dark on navy', theme: 'dark', patch: { backgroundColor: '#101830', accentColor: '#2040a0' } },
  { name: 'light on cream', theme: 'light', patch: { backgroundColor: '#f4ecd8' } },
  {
    name: 'light on pale green',
    theme: 'light',
    patch: { backgroundColor: '#d8f0d8', accentColor: '#c0e0c0' },
  },
])('contrast rules: $name', ({ theme, patch }) => {
  const p = derivePalette(look(patch), theme);
  test.each([
    { key: 'borderDefault', minimum: 3 },
    { key: 'borderStrong', minimum: 4.8 },
    { key: 'focusRing', minimum: 3 },
    { key: 'textMuted', minimum: 4.5 },
    { key: 'success', minimum: 4.5 },
    { key: 'danger', minimum: 4.5 },
    { key: 'info', minimum: 4.5 },
  ] as const)('$key reaches $minimum', ({ key, minimum }) => {
    expect(worstContrast(p[key], p)).toBeGreaterThanOrEqual(minimum);
  });
});

test('borders are the first 6-point step from the extreme surface that is enough', () => {
  const p = derivePalette(look(), 'dark');
  // The blue-tinted surface2 is the lightest dark surface by luminance, not surface1.
  const lightest = surfacesOf(p).reduce((a, b) => (relativeLuminance(b) > relativeLuminance(a) ? b : a));
  expect(lightest).toBe(DARK_BASE_PALETTE.surface2);
  const steps = Array.from({ length: 16 }, (_, i) => adjustLightness(lightest, 6 * (i + 1)));
  const first = (minimum: number) => steps.find((candidate) => worstContrast(candidate, p) >= minimum);
  expect(p.borderDefault).toBe(first(3));
  expect(p.borderStrong).toBe(first(4.8));
});

test('an accent with too little contrast gets a white or ink focus ring instead', () => {
  expect(derivePalette(look({ accentColor: '#1a1d40' }), 'dark').focusRing).toBe('#ffffff');
  expect(derivePalette(look({ accentColor: '#f0f0f8' }), 'light').focusRing).toBe('#1a1a2e');
});

test('a background the search cannot beat takes the last step rather than failing', () => {
  // Mid grey in the light theme: darkening 16 steps of 6 points ends at black.
  const p = derivePalette(look({ backgroundColor: '#777777' }), 'light');
  expect(p.borderStrong).toMatch(/^#[0-9a-f]{6}$/);
  expect(p.textMuted).toMatch(/^#[0-9a-f]{6}$/);
});

test('accent shades and tints', () => {
  const p = derivePalette(look({ accentColor: '#9D4EDD' }), 'light');
  expect(p.accentHover).toBe(adjustLightness('#9D4EDD', 12));
  expect([p.accentSubtle, p.accentLight, p.accentMedium, p.accentStrong, p.accentBorder]).toEqual([
    'rgba(157, 78, 221, 0.08)',
    'rgba(157, 78, 221, 0.12)',
    'rgba(157, 78, 221, 0.2)',
    'rgba(157, 78, 221, 0.3)',
    'rgba(157, 78, 221, 0.5)',
  ]);
  expect(p.selectionBg).toBe('rgba(157, 78, 221, 0.3)');
  expect(p.inputFocus).toBe('rgba(157, 78, 221, 0.5)');
  expect(p.warningSubtle).toBe('rgba(180, 83, 9, 0.15)');
});

test('a colour that is not hex does not throw', () => {
  expect(() => derivePalette(look({ backgroundColor: 'teal', accentColor: 'red' }), 'dark')).not.toThrow();
});
