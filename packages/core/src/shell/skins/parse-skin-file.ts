// Reading a ".skn" file. A shared file is outside data: besides the format checks, every appearance value must be
// one the settings themselves could produce, so that a file can neither black out the interface nor put CSS text
// of its own into the theme variables.
import { z } from 'zod';

import { defaultSection, type AppearancePreferences, type Skin } from '../../prefs';
import { APPEARANCE_ROWS } from '../settings/pages/appearance-rows';
import { SKIN_SCHEMA_VERSION } from './built-in';

export const MAX_SKIN_FILE_CHARS = 262_144;
const MAX_VALUE_CHARS = 500;
const MAX_FIELD_CHARS = 200;
const MAX_TAGS = 50;

export const SKIN_FILE_TOO_LARGE = 'This skin file is too large to import.';
export const SKIN_FILE_NOT_JSON = 'Not a valid skin file.';
export const SKIN_FILE_INCOMPLETE = 'This skin file is corrupted or incomplete.';
export const SKIN_FILE_TOO_NEW = 'This skin requires a newer version of Versari.';
export const IMPORTED_SKIN_NAME = 'Imported Skin';

export type ParseSkinResult = { ok: true; skin: Skin } | { ok: false; error: string };

const COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;
const COLOUR_KEYS: ReadonlySet<string> = new Set([
  'accentColor',
  'backgroundColor',
  'gradientStartColor',
  'gradientEndColor',
]);

type Domain = { kind: 'choice'; values: ReadonlySet<unknown> } | { kind: 'range'; min: number; max: number };

// The appearance page's own controls are the domains: a select's options, a slider's range.
const DOMAINS: ReadonlyMap<string, Domain> = new Map(
  APPEARANCE_ROWS.flatMap((row): [string, Domain][] => {
    if ('header' in row) return [];
    if (row.type === 'select') {
      return [[row.key, { kind: 'choice', values: new Set(row.options.map((option) => option.value)) }]];
    }
    if (row.type === 'slider') return [[row.key, { kind: 'range', min: row.min, max: row.max }]];
    return [];
  }),
);

/** The file's value when the settings could hold it (numbers clamped into range), else undefined. */
function acceptValue(key: string, value: unknown, fallback: unknown, inDomain: boolean): unknown {
  if (typeof value !== typeof fallback) return undefined;
  if (!inDomain) return value;
  if (typeof value === 'string') {
    const text = value.slice(0, MAX_VALUE_CHARS);
    if (COLOUR_KEYS.has(key)) return COLOUR.test(text) ? text : undefined;
    const domain = DOMAINS.get(key);
    if (domain?.kind === 'choice') return domain.values.has(text) ? text : undefined;
    return text;
  }
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return undefined;
    const domain = DOMAINS.get(key);
    return domain?.kind === 'range' ? Math.min(domain.max, Math.max(domain.min, value)) : value;
  }
  return value;
}

/**
 * A complete appearance section from a file's values: the defaults, with each field the file holds in the right
 * type and (unless `inDomain` is false) within the settings' domains. Unknown fields are dropped.
 */
export function readSkinValues(values: unknown, inDomain = true): AppearancePreferences {
  const result = defaultSection('appearance');
  if (typeof values !== 'object' || values === null || Array.isArray(values)) return result;
  const target = result as unknown as Record<string, unknown>;
  const source = values as Record<string, unknown>;
  for (const key of Object.keys(target)) {
    if (!Object.hasOwn(source, key)) continue;
    const accepted = acceptValue(key, source[key], target[key], inDomain);
    if (accepted !== undefined) target[key] = accepted;
  }
  return result;
}

const skinFileShape = z.object({
  id: z.string(),
  name: z.string(),
  schemaVersion: z.number(),
  values: z.record(z.string(), z.unknown()),
});

const cut = (value: unknown, fallback: string) =>
  typeof value === 'string' ? value.slice(0, MAX_FIELD_CHARS) : fallback;
const timeOr = (value: unknown, now: string) => {
  const text = cut(value, '');
  return text === '' ? now : text;
};

export interface ParseSkinOptions {
  newId?: () => string;
  now?: () => Date;
}

export function newSkinId(): string {
  return crypto.randomUUID();
}

export function parseSkinFile(text: string, options: ParseSkinOptions = {}): ParseSkinResult {
  if (text.length > MAX_SKIN_FILE_CHARS) return { ok: false, error: SKIN_FILE_TOO_LARGE };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: SKIN_FILE_NOT_JSON };
  }
  const shape = skinFileShape.safeParse(parsed);
  if (!shape.success) return { ok: false, error: SKIN_FILE_INCOMPLETE };
  if (shape.data.schemaVersion > SKIN_SCHEMA_VERSION) return { ok: false, error: SKIN_FILE_TOO_NEW };

  const file = parsed as Record<string, unknown>;
  const now = (options.now?.() ?? new Date()).toISOString();
  const name = shape.data.name.slice(0, MAX_FIELD_CHARS);
  const tags = Array.isArray(file.tags)
    ? file.tags
        .filter((tag): tag is string => typeof tag === 'string')
        .slice(0, MAX_TAGS)
        .map((tag) => tag.slice(0, MAX_FIELD_CHARS))
    : [];
  return {
    ok: true,
    skin: {
      id: (options.newId ?? newSkinId)(),
      name: name === '' ? IMPORTED_SKIN_NAME : name,
      description: cut(file.description, ''),
      author: cut(file.author, ''),
      tags,
      version: typeof file.version === 'number' && Number.isFinite(file.version) ? file.version : 1,
      schemaVersion: SKIN_SCHEMA_VERSION,
      builtIn: false,
      createdAt: timeOr(file.createdAt, now),
      updatedAt: timeOr(file.updatedAt, now),
      values: readSkinValues(shape.data.values),
    },
  };
}
