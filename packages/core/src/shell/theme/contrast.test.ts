// The readability guarantee of the derived palette, checked over every shipped skin and a few hard backgrounds:
// each corrected colour reaches its minimum on all five surfaces, or is the last step of its search.
import { describe, expect, test } from 'vitest';

import { defaultSection, type AppearancePreferences } from '../../prefs';
import { BUILT_IN_SKINS } from '../skins/built-in';
import { adjustLightness, bestContrastOn, contrastRatio, relativeLuminance } from './colour';
import { DARK_BASE_PALETTE, LIGHT_BASE_PALETTE, derivePalette, type ResolvedTheme } from './palette';

const surfacesOf = (p: ReturnType<typeof derivePalette>) => [
  p.surfaceBase,
  p.surface1,
  p.surface2,
  p.surface3,
  p.surface4,
];
const worst = (colour: string, surfaces: string[]) =>
  Math.min(...surfaces.map((surface) => contrastRatio(colour, surface)));
/** Lightest for the dark theme, darkest for the light one; the first wins a tie. */
const borderStart = (surfaces: string[], dark: boolean) =>
  surfaces.reduce((pick, s) =>
    dark
      ? relativeLuminance(s) > relativeLuminance(pick)
        ? s
        : pick
      : relativeLuminance(s) < relativeLuminance(pick)
        ? s
        : pick,
  );

interface Case {
  name: string;
  theme: ResolvedTheme;
  appearance: AppearancePreferences;
}

const cases: Case[] = [
  ...BUILT_IN_SKINS.flatMap((skin) =>
    (['dark', 'light'] as const).map((theme) => ({
      name: `${skin.name}, ${theme}`,
      theme,
      appearance: skin.values,
    })),
  ),
  ...[
    { name: 'a light background under the dark theme', theme: 'dark' as const, backgroundColor: '#F0F0F0' },
    { name: 'mid grey, dark', theme: 'dark' as const, backgroundColor: '#777777' },
    { name: 'mid grey, light', theme: 'light' as const, backgroundColor: '#777777' },
    { name: 'a dark background under the light theme', theme: 'light' as const, backgroundColor: '#101010' },
    {
      name: 'a pale accent on white',
      theme: 'light' as const,
      backgroundColor: '#FFFFFF',
      accentColor: '#FFEE88',
    },
  ].map(({ name, theme, ...patch }) => ({
    name,
    theme,
    appearance: { ...defaultSection('appearance'), ...patch },
  })),
];

describe.each(cases)('$name', ({ theme, appearance }) => {
  const dark = theme === 'dark';
  const p = derivePalette(appearance, theme);
  const surfaces = surfacesOf(p);
  const base = dark ? DARK_BASE_PALETTE : LIGHT_BASE_PALETTE;

  test.each([
    { role: 'success', given: '#38A169', got: () => p.success },
    { role: 'danger', given: '#E53E3E', got: () => p.danger },
    { role: 'info', given: '#63B3ED', got: () => p.info },
    { role: 'muted text', given: base.textMuted, got: () => p.textMuted },
  ])('$role reads at 4.5:1 on every surface, or is the 20th step', ({ given, got }) => {
    const colour = got();
    const lastStep = adjustLightness(given, (dark ? 4 : -4) * 20);
    if (colour !== lastStep) expect(worst(colour, surfaces)).toBeGreaterThanOrEqual(4.5);
    if (worst(given, surfaces) >= 4.5) expect(colour).toBe(given);
  });

  test.each([
    { role: 'default border', minimum: 3, got: () => p.borderDefault },
    { role: 'strong border', minimum: 4.8, got: () => p.borderStrong },
  ])('$role shows at $minimum:1 on every surface, or is the 16th step', ({ minimum, got }) => {
    const colour = got();
    const lastStep = adjustLightness(borderStart(surfaces, dark), (dark ? 6 : -6) * 16);
    if (colour !== lastStep) expect(worst(colour, surfaces)).toBeGreaterThanOrEqual(minimum);
  });

  test('the focus ring is the accent where it shows at 3:1 everywhere, else white or ink', () => {
    if (worst(appearance.accentColor, surfaces) >= 3) expect(p.focusRing).toBe(appearance.accentColor);
    else {
      expect(p.focusRing).toBe(bestContrastOn(borderStart(surfaces, true), ['#ffffff', '#1a1a2e']));
    }
  });
});

test('the hard backgrounds reach the limits of the searches', () => {
  // Guards the table above: without these, the "or the last step" branches would never be taken.
  const lightUnderDark = derivePalette(
    { ...defaultSection('appearance'), backgroundColor: '#F0F0F0' },
    'dark',
  );
  expect(lightUnderDark.textMuted).toBe(adjustLightness('#808080', 80));
  const paleAccent = derivePalette(
    { ...defaultSection('appearance'), backgroundColor: '#FFFFFF', accentColor: '#FFEE88' },
    'light',
  );
  expect(paleAccent.focusRing).toBe('#1a1a2e');
});
