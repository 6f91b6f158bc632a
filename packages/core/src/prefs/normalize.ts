// Turns any stored, imported or synchronised value into a complete current document. Values are not checked
// against their domains (the settings controls keep them in range), but a value of the wrong JSON type takes the
// key's default: later readers rely on every key having its documented type.

import { isRecord, migratePreferences, readSchemaVersion, type RawDocument } from './migrations';
import {
  defaultPreferences,
  PREFERENCE_SECTIONS,
  PREFERENCES_SCHEMA_VERSION,
  type PreferenceSection,
  type Preferences,
} from './schema';

function jsonType(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

/** Keys whose stored value is checked beyond its JSON type. */
const KEY_RULES: Record<string, (value: unknown) => unknown> = {
  // A partial tuning stays partial; readers fill the rest from the defaults.
  'recording.silero': (value) => (isRecord(value) ? value : undefined),
  // Entries that are not objects cannot be skins; the others are kept.
  'skins.customSkins': (value) => (Array.isArray(value) ? value.filter(isRecord) : undefined),
  'general.trashRetentionDays': (value) => (value === null || typeof value === 'number' ? value : undefined),
};

/** The stored value to keep, or undefined to take the default. */
function acceptValue(section: string, key: string, stored: unknown, fallback: unknown): unknown {
  const rule = KEY_RULES[`${section}.${key}`];
  if (rule) return rule(stored);
  return jsonType(stored) === jsonType(fallback) ? stored : undefined;
}

/** Known sections and keys of the stored document laid over the defaults, one level deep. */
export function mergeOverDefaults(document: RawDocument): Preferences {
  const result = defaultPreferences();
  const target = result as unknown as Record<PreferenceSection, Record<string, unknown>>;
  for (const section of PREFERENCE_SECTIONS) {
    const stored = document[section];
    if (!isRecord(stored)) continue;
    const defaults = target[section];
    for (const key of Object.keys(defaults)) {
      if (!Object.hasOwn(stored, key)) continue;
      const accepted = acceptValue(section, key, stored[key], defaults[key]);
      if (accepted !== undefined) defaults[key] = accepted;
    }
  }
  return result;
}

export function normalizePreferences(value: unknown): Preferences {
  if (!isRecord(value)) return defaultPreferences();
  const storedVersion = readSchemaVersion(value);
  const merged = mergeOverDefaults(migratePreferences(value, storedVersion));
  // A document of a newer schema keeps its number.
  merged.schemaVersion = Math.max(PREFERENCES_SCHEMA_VERSION, storedVersion);
  return merged;
}

/** Section names, in document order, whose content differs. */
export function changedSections(a: Preferences, b: Preferences): PreferenceSection[] {
  return PREFERENCE_SECTIONS.filter((section) => JSON.stringify(a[section]) !== JSON.stringify(b[section]));
}
