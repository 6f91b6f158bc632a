// Input schemas shared by the routers. Limits are generous: a refused create removes the song from the
// device, so only input that cannot be stored faithfully is refused.
import { z } from 'zod';

import { jsonSize } from '../jsonSize.js';

export const SONG_ID = z
  .string()
  .min(1)
  .max(128)
  .regex(/^[A-Za-z0-9_-]+$/, 'Only letters, digits, "_" and "-" are allowed');

export const ENTITY_ID = z.string().min(1).max(128);

/**
 * An array of at most `max` items, refused by its length before any item is read: zod's own bound reads every
 * item first and names each one that fails, so its cost grows with what was sent, not with the limit.
 */
export function boundedArray<T extends z.ZodTypeAny>(
  item: T,
  max: number,
  min = 0,
): z.ZodType<z.output<T>[], z.ZodTypeDef, z.input<T>[]> {
  return z
    .unknown()
    .superRefine((value, ctx) => {
      if (Array.isArray(value) && value.length > max)
        ctx.addIssue({
          code: z.ZodIssueCode.too_big,
          type: 'array',
          maximum: max,
          inclusive: true,
          message: `Array must contain at most ${max} element(s)`,
          fatal: true,
        });
    })
    .pipe(z.array(item).min(min).max(max)) as unknown as z.ZodType<z.output<T>[], z.ZodTypeDef, z.input<T>[]>;
}

/** A time as an ISO text (a Date value is accepted too and read the same way). */
export const TIME = z.union([
  z.string().datetime({ offset: true }),
  z.date().transform((d) => d.toISOString()),
]);

/** The largest metronome block a song keeps, as JSON text. */
export const METRONOME_LIMIT = 16 * 1024;
const metronomeSettings = z
  .record(z.unknown())
  .refine((value) => jsonSize(value) <= METRONOME_LIMIT, 'Metronome settings may be at most 16 KiB');

export const songFields = {
  title: z.string().max(1000),
  lyrics: z.string().max(1_000_000),
  bpm: z.number().finite().min(0).max(999).nullish(),
  key: z.string().max(1000).nullish(),
  genre: z.string().max(1000).nullish(),
  metronomeSettings: metronomeSettings.nullish(),
};

/** The device's id for one queued change, so that a change sent again is recognised. */
export const CHANGE_ID = z.string().min(1).max(128).optional();

export const songCreateInput = z.object({
  id: SONG_ID,
  changeId: CHANGE_ID,
  ...songFields,
  // Any text: a project this account does not have simply files nothing.
  projectId: z.string().max(1000).nullish(),
});

export const songUpdateInput = z.object({
  id: SONG_ID,
  changeId: CHANGE_ID,
  data: z.object({
    ...songFields,
    title: songFields.title.optional(),
    lyrics: songFields.lyrics.optional(),
  }),
  baseUpdatedAt: TIME.nullish(),
  editedAt: TIME.nullish(),
  versionPreferences: z.record(z.unknown()).nullish(),
});

export const PROVIDER = z.enum(['local', 'icloud', 'google-drive', 'dropbox', 'onedrive']);
export const BASE_PATH = z.string().max(500).optional();
/** A cloud provider's bearer token, as the page holds it. */
export const ACCESS_TOKEN = z.string().min(1).max(4096).optional();

/** Preferences arrive as JSON objects; 512 KiB is far above any real document, 64 KiB above any section. */
export const PREFERENCES_LIMIT = 512 * 1024;
export const PREFERENCE_SECTION_LIMIT = 64 * 1024;
export const SECTION_TOO_LARGE = 'A preferences section may be at most 64 KiB';
export const preferencesDocument = z.record(z.unknown()).superRefine((doc, ctx) => {
  for (const [name, section] of Object.entries(doc)) {
    if (jsonSize(section) > PREFERENCE_SECTION_LIMIT)
      ctx.addIssue({
        code: z.ZodIssueCode.custom,
        path: [name],
        message: SECTION_TOO_LARGE,
      });
  }
  if (jsonSize(doc) > PREFERENCES_LIMIT)
    ctx.addIssue({ code: z.ZodIssueCode.custom, message: 'Preferences may be at most 512 KiB' });
});

export const PROJECT_TYPES = ['album', 'ep', 'mixtape', 'book', 'setlist', 'other'] as const;
export const PROJECT_STATUSES = ['active', 'archived', 'completed'] as const;

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const hexColor = z.string().regex(/^#[0-9a-fA-F]{6}$/, 'Must be a hex color (#RRGGBB)');

/** A cover goes into the page's styles and text as stored: only the exact forms are taken. */
export const projectCover = z.object({
  kind: z.literal('gradient').default('gradient'),
  gradientFrom: hexColor,
  gradientTo: hexColor,
  angle: z.number().int().min(0).max(360),
  glyph: z
    .string()
    .min(1)
    .max(16)
    .refine((glyph) => !LONE_SURROGATE.test(glyph), 'Must not split a character'),
});

export const projectFields = {
  name: z.string().trim().min(1).max(120),
  type: z.enum(PROJECT_TYPES),
  description: z.string().max(2000),
  targetCount: z.number().int().min(1).max(500),
  status: z.enum(PROJECT_STATUSES),
  cover: projectCover,
};

/** A project's whole membership at once: far above any album, book or setlist. */
export const MEMBERS_LIMIT = 1000;
export const SONG_IDS = boundedArray(SONG_ID, MEMBERS_LIMIT);
