// A project's cover as the service stores it: a two-colour gradient and one glyph.

import { z } from 'zod';

const hexColor = z.string().regex(/^#[0-9a-fA-F]{6}$/, 'Must be a hex color (#RRGGBB)');
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

export const GLYPH_MAX_UNITS = 16;

export const projectCoverSchema = z.object({
  kind: z.literal('gradient'),
  gradientFrom: hexColor,
  gradientTo: hexColor,
  angle: z.number().int().min(0).max(360),
  glyph: z
    .string()
    .min(1)
    .max(GLYPH_MAX_UNITS)
    .refine((glyph) => !LONE_SURROGATE.test(glyph)),
});

export type ProjectCover = z.output<typeof projectCoverSchema>;

/** The cover of a service answer, or null when it is not a readable cover record. */
export function readProjectCover(value: unknown): ProjectCover | null {
  const parsed = projectCoverSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

export function isValidCover(value: unknown): value is ProjectCover {
  return projectCoverSchema.safeParse(value).success;
}

/** The cover to draw: the record when it is a good one, else the one derived from the seed (the project's id). */
export function drawableCover(value: unknown, seed: string): ProjectCover {
  return readProjectCover(value) ?? defaultCover(seed);
}

export const COVER_GLYPHS: readonly string[] = [
  '\u{1F3B5}',
  '\u{1F3B8}',
  '\u{1F3A4}',
  '\u{1F3A7}',
  '\u{1F3B9}',
  '\u{1F941}',
  '\u{1F3BC}',
  '\u{1F4BF}',
  '\u{1F4C0}',
  '\u{1F4D5}',
  '\u{1F4D6}',
  '\u270D\uFE0F',
  '\u{1F319}',
  '\u2B50',
  '\u{1F525}',
  '\u{1F30A}',
  '\u{1FA95}',
  '\u{1F39A}\uFE0F',
];

export interface CoverGradient {
  gradientFrom: string;
  gradientTo: string;
  angle: number;
}

export const COVER_PALETTE: readonly CoverGradient[] = [
  { gradientFrom: '#9d4edd', gradientTo: '#5a189a', angle: 135 },
  { gradientFrom: '#3a86ff', gradientTo: '#0353a4', angle: 120 },
  { gradientFrom: '#1d9e75', gradientTo: '#0f6e56', angle: 150 },
  { gradientFrom: '#f0997b', gradientTo: '#993c1d', angle: 135 },
  { gradientFrom: '#d4537e', gradientTo: '#72243e', angle: 160 },
  { gradientFrom: '#ef9f27', gradientTo: '#854f0b', angle: 135 },
  { gradientFrom: '#97c459', gradientTo: '#3b6d11', angle: 140 },
  { gradientFrom: '#5dcaa5', gradientTo: '#0f6e56', angle: 135 },
  { gradientFrom: '#85b7eb', gradientTo: '#185fa5', angle: 125 },
  { gradientFrom: '#ed93b1', gradientTo: '#993556', angle: 135 },
  { gradientFrom: '#7f77dd', gradientTo: '#3c3489', angle: 150 },
  { gradientFrom: '#888780', gradientTo: '#444441', angle: 135 },
];

/** 32-bit FNV-1a over the text's UTF-16 code units, as an unsigned number. */
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619);
  }
  return hash >>> 0;
}

const hex2 = (channel: number) =>
  Math.floor(channel + 0.5)
    .toString(16)
    .padStart(2, '0');

/** CSS HSL (degrees, percentages) as "#rrggbb", each channel rounded half up. */
export function hslToHex(hue: number, saturation: number, lightness: number): string {
  const s = saturation / 100;
  const l = lightness / 100;
  const k = (n: number) => (n + hue / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return `#${hex2(f(0) * 255)}${hex2(f(8) * 255)}${hex2(f(4) * 255)}`;
}

/** The cover a seed text always gives. */
export function defaultCover(seed: string): ProjectCover {
  const h = fnv1a32(seed);
  const hue1 = h % 360;
  const hue2 = (hue1 + 24 + ((h >>> 8) % 60)) % 360;
  return {
    kind: 'gradient',
    gradientFrom: hslToHex(hue1, 68, 52),
    gradientTo: hslToHex(hue2, 64, 38),
    angle: (h >>> 16) % 360,
    glyph: COVER_GLYPHS[h % COVER_GLYPHS.length]!,
  };
}

/**
 * The text cut to at most 16 code units without splitting a character: at the last grapheme boundary within
 * them, else (one grapheme longer than that) at the last whole code point.
 */
export function cutGlyph(text: string): string {
  if (text.length <= GLYPH_MAX_UNITS) return text;
  let end = 0;
  for (const { segment } of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)) {
    if (end + segment.length > GLYPH_MAX_UNITS) break;
    end += segment.length;
  }
  if (end > 0) return text.slice(0, end);
  let units = 0;
  for (const point of text) {
    if (units + point.length > GLYPH_MAX_UNITS) break;
    units += point.length;
  }
  return text.slice(0, units);
}

export const sameCover = (a: ProjectCover, b: ProjectCover): boolean =>
  a.kind === b.kind &&
  a.gradientFrom === b.gradientFrom &&
  a.gradientTo === b.gradientTo &&
  a.angle === b.angle &&
  a.glyph === b.glyph;
