// The colour palette of the interface, derived from the appearance preferences: surfaces follow a custom
// background, and borders, muted text and status colours are corrected until they stand out on every surface.
import type { AppearancePreferences } from '../../prefs';
import { adjustLightness, bestContrastOn, contrastRatio, relativeLuminance, withAlpha } from './colour';

export type ResolvedTheme = 'dark' | 'light';

export interface BasePalette {
  surface0: string;
  surface1: string;
  surface2: string;
  surface3: string;
  surface4: string;
  textPrimary: string;
  textSecondary: string;
  textTertiary: string;
  textMuted: string;
  borderSubtle: string;
  inputBg: string;
  inputText: string;
  inputBorder: string;
  inputScheme: ResolvedTheme;
  overlayBackdrop: string;
  shadowColor: string;
  hoverBg: string;
  hoverBgStrong: string;
  warning: string;
}

export const DARK_BASE_PALETTE: Readonly<BasePalette> = Object.freeze({
  surface0: '#0A0E27',
  surface1: '#1a1d38',
  surface2: '#16213e',
  surface3: '#0f1235',
  surface4: '#12163a',
  textPrimary: '#ffffff',
  textSecondary: '#e0e0e0',
  textTertiary: '#b0b0b0',
  textMuted: '#808080',
  borderSubtle: 'rgba(255, 255, 255, 0.05)',
  inputBg: '#12163a',
  inputText: '#e0e0e0',
  inputBorder: 'rgba(255, 255, 255, 0.15)',
  inputScheme: 'dark',
  overlayBackdrop: 'rgba(0, 0, 0, 0.6)',
  shadowColor: 'rgba(0, 0, 0, 0.5)',
  hoverBg: 'rgba(255, 255, 255, 0.03)',
  hoverBgStrong: 'rgba(255, 255, 255, 0.08)',
  warning: '#f0b429',
});

export const LIGHT_BASE_PALETTE: Readonly<BasePalette> = Object.freeze({
  surface0: '#ffffff',
  surface1: '#f5f5fa',
  surface2: '#f0f0f5',
  surface3: '#ffffff',
  surface4: '#e8e8f0',
  textPrimary: '#1a1a2e',
  textSecondary: '#333355',
  textTertiary: '#555577',
  textMuted: '#666680',
  borderSubtle: 'rgba(0, 0, 0, 0.06)',
  inputBg: '#ffffff',
  inputText: '#1a1a2e',
  inputBorder: 'rgba(0, 0, 0, 0.15)',
  inputScheme: 'light',
  overlayBackdrop: 'rgba(0, 0, 0, 0.4)',
  shadowColor: 'rgba(0, 0, 0, 0.15)',
  hoverBg: 'rgba(0, 0, 0, 0.03)',
  hoverBgStrong: 'rgba(0, 0, 0, 0.06)',
  warning: '#b45309',
});

export const TEXT_WHITE = '#ffffff';
export const TEXT_INK = '#1a1a2e';
export const STATUS_COLOURS = Object.freeze({ success: '#38A169', danger: '#E53E3E', info: '#63B3ED' });
export const SUBTLE_TINT_ALPHA = 0.15;
/** Contrast minimums: text, and interface elements such as borders and the focus ring. */
export const TEXT_CONTRAST_MIN = 4.5;
export const UI_CONTRAST_MIN = 3;

export interface Palette {
  isDark: boolean;
  /** A colour, or a linear-gradient() for the gradient background. */
  background: string;
  surfaceBase: string;
  surface1: string;
  surface2: string;
  surface3: string;
  surface4: string;
  textPrimary: string;
  textSecondary: string;
  textTertiary: string;
  textMuted: string;
  textOnAccent: string;
  borderSubtle: string;
  borderDefault: string;
  borderStrong: string;
  focusRing: string;
  accent: string;
  accentHover: string;
  accentSubtle: string;
  accentLight: string;
  accentMedium: string;
  accentStrong: string;
  accentBorder: string;
  accentText: string;
  selectionBg: string;
  inputBg: string;
  inputText: string;
  inputBorder: string;
  inputFocus: string;
  inputScheme: ResolvedTheme;
  overlayBackdrop: string;
  shadowColor: string;
  hoverBg: string;
  hoverBgStrong: string;
  warning: string;
  success: string;
  danger: string;
  info: string;
  successSubtle: string;
  dangerSubtle: string;
  warningSubtle: string;
  infoSubtle: string;
}

type PaletteInput = Pick<
  AppearancePreferences,
  | 'accentColor'
  | 'backgroundVariant'
  | 'backgroundColor'
  | 'gradientStartColor'
  | 'gradientEndColor'
  | 'gradientAngle'
>;

const meetsEverywhere = (colour: string, surfaces: readonly string[], minimum: number) =>
  surfaces.every((surface) => contrastRatio(colour, surface) >= minimum);

/** The surface of highest (or lowest) luminance; the first one on a tie. */
function extremeSurface(surfaces: readonly string[], lightest: boolean): string {
  let pick = surfaces[0]!;
  let pickLuminance = relativeLuminance(pick);
  for (const surface of surfaces.slice(1)) {
    const luminance = relativeLuminance(surface);
    if (lightest ? luminance > pickLuminance : luminance < pickLuminance) {
      pick = surface;
      pickLuminance = luminance;
    }
  }
  return pick;
}

/** Steps away from the surfaces until the border shows on all of them, at most 16 steps of 6 points. */
export function searchBorder(surfaces: readonly string[], minimum: number, dark: boolean): string {
  const start = extremeSurface(surfaces, dark);
  let candidate = start;
  for (let k = 1; k <= 16; k += 1) {
    candidate = adjustLightness(start, (dark ? 6 : -6) * k);
    if (meetsEverywhere(candidate, surfaces, minimum)) return candidate;
  }
  return candidate;
}

/** The colour as given when it is readable on every surface, else lightened (or darkened) in 4-point steps. */
export function correctTextContrast(colour: string, surfaces: readonly string[], dark: boolean): string {
  if (meetsEverywhere(colour, surfaces, TEXT_CONTRAST_MIN)) return colour;
  let candidate = colour;
  for (let k = 1; k <= 20; k += 1) {
    candidate = adjustLightness(colour, (dark ? 4 : -4) * k);
    if (meetsEverywhere(candidate, surfaces, TEXT_CONTRAST_MIN)) return candidate;
  }
  return candidate;
}

export function derivePalette(appearance: PaletteInput, theme: ResolvedTheme): Palette {
  const dark = theme === 'dark';
  const base = dark ? DARK_BASE_PALETTE : LIGHT_BASE_PALETTE;
  // Measured against the dark default in both themes: the light theme keeps its own white unless the user chose
  // another background.
  const customBackground =
    appearance.backgroundColor.toLowerCase() !== DARK_BASE_PALETTE.surface0.toLowerCase();
  const surfaceBase = customBackground ? appearance.backgroundColor : base.surface0;
  const step = dark ? 5 : -3;
  const shade = (factor: number) => adjustLightness(surfaceBase, factor * step);
  const surface1 = customBackground ? shade(1) : base.surface1;
  const surface2 = customBackground ? shade(2) : base.surface2;
  const surface3 = customBackground ? shade(0.5) : base.surface3;
  const surface4 = customBackground ? shade(1.5) : base.surface4;
  const surfaces = [surfaceBase, surface1, surface2, surface3, surface4];

  const accent = appearance.accentColor;
  const focusRing = meetsEverywhere(accent, surfaces, UI_CONTRAST_MIN)
    ? accent
    : bestContrastOn(extremeSurface(surfaces, true), [TEXT_WHITE, TEXT_INK]);

  let background = base.surface0;
  if (dark || customBackground || appearance.backgroundVariant !== 'solid') {
    background =
      appearance.backgroundVariant === 'gradient'
        ? `linear-gradient(${appearance.gradientAngle}deg, ${appearance.gradientStartColor}, ${appearance.gradientEndColor})`
        : appearance.backgroundColor;
  }

  const success = correctTextContrast(STATUS_COLOURS.success, surfaces, dark);
  const danger = correctTextContrast(STATUS_COLOURS.danger, surfaces, dark);
  const info = correctTextContrast(STATUS_COLOURS.info, surfaces, dark);

  return {
    isDark: dark,
    background,
    surfaceBase,
    surface1,
    surface2,
    surface3,
    surface4,
    textPrimary: base.textPrimary,
    textSecondary: base.textSecondary,
    textTertiary: base.textTertiary,
    textMuted: correctTextContrast(base.textMuted, surfaces, dark),
    textOnAccent: bestContrastOn(accent, [TEXT_WHITE, TEXT_INK]),
    borderSubtle: base.borderSubtle,
    borderDefault: searchBorder(surfaces, UI_CONTRAST_MIN, dark),
    borderStrong: searchBorder(surfaces, UI_CONTRAST_MIN * 1.6, dark),
    focusRing,
    accent,
    accentHover: adjustLightness(accent, 12),
    accentSubtle: withAlpha(accent, 0.08),
    accentLight: withAlpha(accent, 0.12),
    accentMedium: withAlpha(accent, 0.2),
    accentStrong: withAlpha(accent, 0.3),
    accentBorder: withAlpha(accent, 0.5),
    accentText: accent,
    selectionBg: withAlpha(accent, 0.3),
    inputBg: customBackground ? surface4 : base.inputBg,
    inputText: base.inputText,
    inputBorder: base.inputBorder,
    inputFocus: withAlpha(accent, 0.5),
    inputScheme: base.inputScheme,
    overlayBackdrop: base.overlayBackdrop,
    shadowColor: base.shadowColor,
    hoverBg: base.hoverBg,
    hoverBgStrong: base.hoverBgStrong,
    warning: base.warning,
    success,
    danger,
    info,
    successSubtle: withAlpha(success, SUBTLE_TINT_ALPHA),
    dangerSubtle: withAlpha(danger, SUBTLE_TINT_ALPHA),
    warningSubtle: withAlpha(base.warning, SUBTLE_TINT_ALPHA),
    infoSubtle: withAlpha(info, SUBTLE_TINT_ALPHA),
  };
}
