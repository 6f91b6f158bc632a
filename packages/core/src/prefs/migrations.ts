// Steps that bring a stored document of an older schema up to the current one. They work on raw parsed JSON:
// anything may be missing or of the wrong type, and normalisation fills the gaps afterwards.

export type RawDocument = Record<string, unknown>;

export interface PreferenceMigration {
  toVersion: number;
  migrate(document: RawDocument): RawDocument;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const unchanged = (document: RawDocument) => document;

export const preferencesMigrations: readonly PreferenceMigration[] = [
  {
    toVersion: 9,
    migrate: ({ shortcuts: _dropped, ...rest }) => rest,
  },
  { toVersion: 10, migrate: unchanged },
  { toVersion: 11, migrate: unchanged },
  { toVersion: 12, migrate: unchanged },
  {
    // The retired display mode.
    toVersion: 13,
    migrate: (document) =>
      isRecord(document.rhyme) && document.rhyme.displayMode === 'confidence'
        ? { ...document, rhyme: { ...document.rhyme, displayMode: 'flat' } }
        : document,
  },
  { toVersion: 14, migrate: unchanged },
  {
    // A stored conflict policy gives way to the default, "newest-wins".
    toVersion: 15,
    migrate: (document) => {
      if (!isRecord(document.sync) || !('conflictResolution' in document.sync)) return document;
      const { conflictResolution: _dropped, ...sync } = document.sync;
      return { ...document, sync };
    },
  },
];

/** A missing or malformed version ("abc", 0, 1.5) counts as 1; "12" as text counts as 12. */
export function readSchemaVersion(document: RawDocument): number {
  const version = Number(document.schemaVersion);
  return Number.isInteger(version) && version >= 1 ? version : 1;
}

export function migratePreferences(document: RawDocument, storedVersion: number): RawDocument {
  return preferencesMigrations.reduce(
    (current, step) => (step.toVersion > storedVersion ? step.migrate(current) : current),
    document,
  );
}
