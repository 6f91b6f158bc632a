// The CSS custom properties of the application container and of the lyrics editor. The style sheet reads
// them; nothing else carries a theme value.
import type { AppearancePreferences, Preferences } from '../../prefs';
import { contrastRatio, withAlpha } from './colour';
import { derivePalette, type ResolvedTheme } from './palette';
import {
  CORNER_RADII,
  DENSITY_SCALE,
  EDITOR_FONT_STACKS,
  MOTION_FACTOR,
  SCROLLBAR_DISPLAY,
  SHADOW_ALPHA_CAP,
  SHADOW_BASE_ALPHA,
  SHADOW_INTENSITY,
  SHADOW_OFFSETS,
  SPEED_MULTIPLIER,
  UI_FONT_STACKS,
  fontStack,
  lookup,
  type ShadowKind,
} from './scales';

export type CssVars = Readonly<Record<`--${string}`, string>>;
type EditorPreferences = Preferences['editor'];

const CURSOR_WHITE = '#FFFFFF';
const CURSOR_INK = '#1A1A2E';

/** A number as CSS text, without the float noise of a product ("27.2", not "27.200000000000003"). */
const cssNumber = (value: number) => String(Number(value.toFixed(6)));
/** "#abc" as "#aabbcc", so that two more digits make a valid eight-digit colour; other texts unchanged. */
const sixDigitHex = (colour: string) =>
  /^#[0-9a-f]{3}$/i.test(colour) ? `#${[...colour.slice(1)].map((digit) => digit + digit).join('')}` : colour;
const roundHalfUp2 = (value: number) => Math.round(Number((value * 100).toFixed(6))) / 100;

export function elevationShadow(kind: ShadowKind, intensity: string, theme: ResolvedTheme): string {
  const factor = lookup(SHADOW_INTENSITY, intensity);
  if (factor === 0) return 'none';
  const alpha = Math.min(SHADOW_ALPHA_CAP, roundHalfUp2(SHADOW_BASE_ALPHA[theme][kind] * factor));
  return `${SHADOW_OFFSETS[kind]} ${withAlpha('#000000', alpha)}`;
}

export function appCssVars(appearance: AppearancePreferences, theme: ResolvedTheme): CssVars {
  const p = derivePalette(appearance, theme);
  const radii = lookup(CORNER_RADII, appearance.borderRadiusStyle);
  const motion = lookup(MOTION_FACTOR, appearance.motionPreference);
  const speed = lookup(SPEED_MULTIPLIER, appearance.animationSpeed);
  const unfiltered = appearance.uiSaturation === 100 && appearance.uiBrightness === 100;
  return {
    '--surface-0': p.background,
    '--surface-1': p.surface1,
    '--surface-2': p.surface2,
    '--surface-3': p.surface3,
    '--surface-4': p.surface4,
    '--app-bg': p.background,
    '--app-bg-secondary': p.surface1,
    '--app-bg-tertiary': p.surface2,
    '--text-primary': p.textPrimary,
    '--text-secondary': p.textSecondary,
    '--text-tertiary': p.textTertiary,
    '--text-muted': p.textMuted,
    '--text-on-accent': p.textOnAccent,
    '--app-text': p.textPrimary,
    '--app-text-muted': p.textMuted,
    '--border-subtle': p.borderSubtle,
    '--border-default': p.borderDefault,
    '--border-strong': p.borderStrong,
    '--app-border': p.borderDefault,
    '--focus-ring': p.focusRing,
    '--focus-ring-width': '2px',
    '--focus-ring-offset': '2px',
    '--accent': p.accent,
    '--accent-hover': p.accentHover,
    '--accent-subtle': p.accentSubtle,
    '--accent-light': p.accentLight,
    '--accent-medium': p.accentMedium,
    '--accent-strong': p.accentStrong,
    '--accent-border': p.accentBorder,
    '--accent-text': p.accentText,
    '--app-accent': p.accent,
    '--app-accent-hover': p.accentHover,
    '--app-accent-muted': p.accentSubtle,
    '--app-accent-border': p.accentBorder,
    '--input-bg': p.inputBg,
    '--input-text': p.inputText,
    '--input-border': p.inputBorder,
    '--input-focus': p.inputFocus,
    '--input-scheme': p.inputScheme,
    '--overlay-backdrop': p.overlayBackdrop,
    '--shadow-color': p.shadowColor,
    '--hover-bg': p.hoverBg,
    '--hover-bg-strong': p.hoverBgStrong,
    '--warning': p.warning,
    '--success': p.success,
    '--danger': p.danger,
    '--info': p.info,
    '--warning-subtle': p.warningSubtle,
    '--success-subtle': p.successSubtle,
    '--danger-subtle': p.dangerSubtle,
    '--info-subtle': p.infoSubtle,
    '--app-selection-bg': p.selectionBg,
    '--ui-font-family': fontStack(UI_FONT_STACKS, appearance.uiFontFamily),
    '--ui-font-size': `${appearance.uiFontSize}px`,
    '--sidebar-width': `${appearance.sidebarWidth}px`,
    '--right-panel-width': `${appearance.rightPanelWidth}px`,
    '--ui-density-scale': cssNumber(lookup(DENSITY_SCALE, appearance.uiDensity)),
    '--radius-sm': radii.sm,
    '--radius-md': radii.md,
    '--radius-lg': radii.lg,
    '--radius-full': radii.full,
    '--shadow-soft': elevationShadow('soft', appearance.shadowIntensity, theme),
    '--shadow-medium': elevationShadow('medium', appearance.shadowIntensity, theme),
    '--shadow-strong': elevationShadow('strong', appearance.shadowIntensity, theme),
    '--glass-backdrop-filter': appearance.glassEffects ? 'blur(12px) saturate(180%)' : 'none',
    '--glass-effects-on': appearance.glassEffects ? '1' : '0',
    '--motion-duration-factor': cssNumber(motion),
    '--motion-speed-multiplier': cssNumber(speed),
    '--motion-scale': cssNumber(motion * speed),
    '--scrollbar-display': lookup(SCROLLBAR_DISPLAY, appearance.scrollbarStyle),
    '--scrollbar-thickness': `${appearance.scrollbarThickness}px`,
    '--ui-filter': unfiltered
      ? 'none'
      : `saturate(${cssNumber(appearance.uiSaturation / 100)}) brightness(${cssNumber(appearance.uiBrightness / 100)})`,
  };
}

/** The caret colour: the custom one, the accent, or white or ink, whichever shows better on the background. */
export function resolveCursorColor(
  editor: Pick<EditorPreferences, 'cursorColorMode' | 'cursorColor'>,
  appearance: AppearancePreferences,
  theme: ResolvedTheme,
): string {
  if (editor.cursorColorMode === 'custom') return editor.cursorColor;
  if (editor.cursorColorMode === 'accent') return appearance.accentColor;
  const { surfaceBase } = derivePalette(appearance, theme);
  return contrastRatio(CURSOR_WHITE, surfaceBase) >= contrastRatio(CURSOR_INK, surfaceBase)
    ? CURSOR_WHITE
    : CURSOR_INK;
}

export function editorCssVars(
  editor: EditorPreferences,
  appearance: AppearancePreferences,
  theme: ResolvedTheme,
): CssVars {
  const wrap = editor.wordWrap;
  return {
    '--editor-font-family': fontStack(EDITOR_FONT_STACKS, appearance.editorFontFamily),
    '--editor-font-size': `${appearance.editorFontSize}px`,
    '--editor-line-height': cssNumber(appearance.lineHeight),
    '--editor-letter-spacing': `${cssNumber(appearance.letterSpacing / 1000)}em`,
    '--editor-white-space': wrap ? 'pre-wrap' : 'pre',
    '--editor-overflow-x': wrap ? 'hidden' : 'auto',
    '--editor-tab-size': cssNumber(editor.tabWidth),
    '--editor-caret-shape':
      editor.cursorStyle === 'beam' ? 'bar' : editor.cursorStyle === 'block' ? 'block' : 'underscore',
    '--editor-caret-color': resolveCursorColor(editor, appearance, theme),
    '--editor-font-ligatures': editor.fontLigatures ? 'normal' : 'none',
    '--editor-webkit-font-smoothing': editor.subpixelRendering ? 'auto' : 'antialiased',
    '--editor-moz-font-smoothing': editor.subpixelRendering ? 'auto' : 'grayscale',
    '--editor-caret-animation': editor.cursorBlink ? 'auto' : 'manual',
    '--editor-line-highlight-bg': editor.currentLineHighlight
      ? withAlpha(appearance.accentColor, 0.06)
      : 'transparent',
    '--editor-current-line-height': `${cssNumber(appearance.editorFontSize * appearance.lineHeight)}px`,
    '--editor-focus-dim-opacity': cssNumber(editor.focusModeOpacity / 100),
    '--editor-rhyme-highlight-color': editor.rhymeHighlightColor
      ? `${sixDigitHex(editor.rhymeHighlightColor)}40`
      : withAlpha(appearance.accentColor, 0.25),
  };
}
