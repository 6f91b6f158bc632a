// A project's cover as the service stores it: a two-colour gradient and one glyph.

import { z } from 'zod';

const hexColor = z.string().regex(/^#[0-9a-fA-F]{6}$/, 'Must be a hex color (#RRGGBB)');

export const projectCoverSchema = z.object({
  kind: z.literal('gradient'),
  gradientFrom: hexColor,
  gradientTo: hexColor,
  angle: z.number().int().min(0).max(360),
  glyph: z.string().min(1).max(16),
});

export type ProjectCover = z.output<typeof projectCoverSchema>;

/** The cover of a service answer, or null when it is not a readable cover record. */
export function readProjectCover(value: unknown): ProjectCover | null {
  const parsed = projectCoverSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}
