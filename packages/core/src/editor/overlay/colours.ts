// The colours of the marks: section kinds by class, rhyme groups by an inline background.
import type { SectionType } from '../sections';

/** Quarter-opacity suffix of an eight-digit hexadecimal colour. */
const QUARTER = '40';
export const DEFAULT_RHYME_BACKGROUND = '#9D4EDD40';

const RGB = /^#[0-9a-fA-F]{6}$/;
const RGBA = /^#[0-9a-fA-F]{8}$/;

/**
 * A rhyme mark's background. The configured colour is taken only as "#RRGGBB" (it gets the quarter opacity), a
 * group's colour from the service only as "#RRGGBB" or "#RRGGBBAA": anything else could carry any CSS at all.
 */
export function rhymeBackground(configured: string, groupColor: string | null | undefined): string {
  const own = configured.trim();
  if (RGB.test(own)) return own + QUARTER;
  if (groupColor && (RGB.test(groupColor) || RGBA.test(groupColor))) return groupColor;
  return DEFAULT_RHYME_BACKGROUND;
}

const SECTION_CLASSES: Readonly<Record<Exclude<SectionType, 'unknown'>, string>> = {
  verse: 'section-verse',
  chorus: 'section-chorus',
  bridge: 'section-bridge',
  'pre-chorus': 'section-prechorus',
  outro: 'section-outro',
};

/** The class that colours a section of this kind; none for an unknown kind. */
export function sectionClass(type: SectionType): string | null {
  return type === 'unknown' ? null : SECTION_CLASSES[type];
}
