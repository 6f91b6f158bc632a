// Turns any stored, imported or synchronised value into a complete current document. A value of the wrong JSON
// type, or outside its key's domain (domains.ts), takes the key's default: later readers rely on every key having
// its documented type, and the look relies on values the settings could have produced.

import { APPEARANCE_DOMAINS, MAX_CUSTOM_SKINS, PREFERENCE_DOMAINS, SILERO_DOMAINS } from './domains';
import { isRecord, migratePreferences, readSchemaVersion, type RawDocument } from './migrations';
import {
  defaultPreferences,
  defaultSection,
  PREFERENCE_SECTIONS,
  PREFERENCES_SCHEMA_VERSION,
  type AppearancePreferences,
  type PreferenceSection,
  type Preferences,
} from './schema';

/** Told of each value that was replaced by its default: its place in the document and the value. */
export type ReportOutOfDomain = (path: string, value: unknown) => void;

const ignore: ReportOutOfDomain = () => {};

function jsonType(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

const SKIN_TEXT_CHARS = 200;
const SKIN_TAGS = 50;
const SKIN_TEXT_FIELDS = ['id', 'name', 'description', 'author', 'createdAt', 'updatedAt'] as const;

/** A complete appearance section: the defaults, with each of the values that lies in its domain laid over them. */
export function tameAppearance(
  values: unknown,
  report: ReportOutOfDomain = ignore,
  path = 'appearance',
): AppearancePreferences {
  const result = defaultSection('appearance');
  if (!isRecord(values)) return result;
  const target = result as unknown as Record<string, unknown>;
  for (const key of Object.keys(target)) {
    if (!Object.hasOwn(values, key)) continue;
    const domain = APPEARANCE_DOMAINS[key];
    if (domain?.(values[key])) target[key] = values[key];
    else report(`${path}.${key}`, values[key]);
  }
  return result;
}

/**
 * A stored custom skin keeps its fields, but its texts are cut as a skin file's are and its look is checked as the
 * appearance section is: a skin applied on any device must leave the window readable.
 */
function tameSkin(
  entry: Record<string, unknown>,
  report: ReportOutOfDomain,
  path: string,
): Record<string, unknown> {
  const skin: Record<string, unknown> = { ...entry };
  for (const field of SKIN_TEXT_FIELDS) {
    const value = entry[field];
    if (typeof value === 'string' && value.length > SKIN_TEXT_CHARS)
      skin[field] = value.slice(0, SKIN_TEXT_CHARS);
  }
  if (Array.isArray(entry.tags)) {
    skin.tags = entry.tags
      .filter((tag): tag is string => typeof tag === 'string')
      .slice(0, SKIN_TAGS)
      .map((tag) => tag.slice(0, SKIN_TEXT_CHARS));
  }
  if (Object.hasOwn(entry, 'values')) skin.values = tameAppearance(entry.values, report, `${path}.values`);
  return skin;
}

/** The stored value to keep, or undefined to take the default. */
function acceptValue(
  section: PreferenceSection,
  key: string,
  stored: unknown,
  fallback: unknown,
  report: ReportOutOfDomain,
): unknown {
  const path = `${section}.${key}`;
  if (path === 'recording.silero') {
    if (!isRecord(stored)) return undefined;
    // A partial tuning stays partial (readers fill the rest from the defaults), so a bad field is dropped.
    const kept: Record<string, unknown> = {};
    for (const [field, domain] of Object.entries(SILERO_DOMAINS)) {
      if (!Object.hasOwn(stored, field)) continue;
      if (domain(stored[field])) kept[field] = stored[field];
      else report(`${path}.${field}`, stored[field]);
    }
    return kept;
  }
  if (path === 'skins.customSkins') {
    // Entries that are not objects cannot be skins.
    if (!Array.isArray(stored)) return undefined;
    return stored
      .filter(isRecord)
      .slice(0, MAX_CUSTOM_SKINS)
      .map((entry, index) => tameSkin(entry, report, `${path}[${index}]`));
  }
  const domain = PREFERENCE_DOMAINS[section][key];
  const accepted = domain ? domain(stored) : jsonType(stored) === jsonType(fallback);
  if (!accepted) report(path, stored);
  return accepted ? stored : undefined;
}

/** Known sections and keys of the stored document laid over the defaults, one level deep. */
export function mergeOverDefaults(document: RawDocument, report: ReportOutOfDomain = ignore): Preferences {
  const result = defaultPreferences();
  const target = result as unknown as Record<PreferenceSection, Record<string, unknown>>;
  for (const section of PREFERENCE_SECTIONS) {
    const stored = document[section];
    if (!isRecord(stored)) continue;
    const defaults = target[section];
    for (const key of Object.keys(defaults)) {
      if (!Object.hasOwn(stored, key)) continue;
      const accepted = acceptValue(section, key, stored[key], defaults[key], report);
      if (accepted !== undefined) defaults[key] = accepted;
    }
  }
  return result;
}

const PREVIEW_CHARS = 60;

function preview(value: unknown): string {
  let shown: string;
  try {
    shown = JSON.stringify(value) ?? String(value);
  } catch {
    shown = String(value);
  }
  return shown.length > PREVIEW_CHARS
    ? `${shown.slice(0, PREVIEW_CHARS)}… (${shown.length} characters)`
    : shown;
}

// The same document is normalised at every load, pull and import; each bad value is named once per page.
const named = new Set<string>();
const MAX_NAMED = 1000;

function logOutOfDomain(path: string, value: unknown): void {
  const line = `${path} = ${preview(value)}`;
  if (named.has(line)) return;
  if (named.size >= MAX_NAMED) named.clear();
  named.add(line);
  console.warn(
    `[preferences] ${line} is outside the values this setting can hold; its default is used instead.`,
  );
}

export function normalizePreferences(
  value: unknown,
  report: ReportOutOfDomain = logOutOfDomain,
): Preferences {
  if (!isRecord(value)) return defaultPreferences();
  const storedVersion = readSchemaVersion(value);
  const merged = mergeOverDefaults(migratePreferences(value, storedVersion), report);
  // A document of a newer schema keeps its number.
  merged.schemaVersion = Math.max(PREFERENCES_SCHEMA_VERSION, storedVersion);
  return merged;
}

/** Section names, in document order, whose content differs. */
export function changedSections(a: Preferences, b: Preferences): PreferenceSection[] {
  return PREFERENCE_SECTIONS.filter((section) => JSON.stringify(a[section]) !== JSON.stringify(b[section]));
}
