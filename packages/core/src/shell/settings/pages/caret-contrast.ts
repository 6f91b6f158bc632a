// How well the editor's caret shows on the editor's background, as the Editor page reads it out.
import type { SectionValues } from '../../../prefs';
import { contrastRatio, derivePalette, resolveCursorColor, type ResolvedTheme } from '../../theme';

export const CARET_CONTRAST_LOW =
  'Below WCAG 3:1 — the caret may be difficult to see.';
export const CARET_CONTRAST_NEUTRAL =
  'Contrast ratio of the effective caret colour against the editor background.';

export interface CaretContrastReadout {
  /** "4.5 : 1", or "—" when the ratio cannot be computed. */
  text: string;
  low: boolean;
  description: string;
}

/** The readout for a ratio: rounded to one decimal first, so 2.96 reads 3.0 and is not low. */
export function caretContrastReadout(ratio: number): CaretContrastReadout {
  const rounded = Math.round(ratio * 10) / 10;
  if (!Number.isFinite(rounded)) return { text: '—', low: false, description: CARET_CONTRAST_NEUTRAL };
  const low = rounded < 3;
  return {
    text: `${rounded.toFixed(1)} : 1`,
    low,
    description: low ? CARET_CONTRAST_LOW : CARET_CONTRAST_NEUTRAL,
  };
}

export function caretContrastRatio(
  editor: SectionValues<'editor'>,
  appearance: SectionValues<'appearance'>,
  theme: ResolvedTheme,
): number {
  const caret = resolveCursorColor(editor, appearance, theme);
  const { surfaceBase } = derivePalette(appearance, theme);
  return contrastRatio(caret, surfaceBase);
}
