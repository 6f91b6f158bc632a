// The few preferences the service itself applies, each read defensively from the stored document.
import { prepared, type Db } from './open.js';
import { PREFERENCES_LIMIT } from '../routers/inputs.js';
import { parseObject, storedJsonLimit } from './rows.js';

export interface AppliedPreferences {
  trashEnabled: boolean;
  /** null keeps trashed items for ever */
  trashRetentionDays: number | null;
  backupRetentionCount: number;
  /** the Lexiloom setting "Show vulgar slang", which every word list follows */
  showVulgar: boolean;
}

export const DEFAULT_APPLIED: AppliedPreferences = {
  trashEnabled: true,
  trashRetentionDays: 30,
  backupRetentionCount: 30,
  showVulgar: false,
};

function section(doc: Record<string, unknown> | null, name: string): Record<string, unknown> {
  const value = doc?.[name];
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

/** The retention choices the settings offer; null keeps items for ever. */
const RETENTION_DAYS: ReadonlySet<unknown> = new Set([7, 30, 90, null]);

const retentionDays = (value: unknown): number | null =>
  RETENTION_DAYS.has(value) ? (value as number | null) : DEFAULT_APPLIED.trashRetentionDays;

const retentionCount = (value: unknown): number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 100
    ? value
    : DEFAULT_APPLIED.backupRetentionCount;

export function appliedFrom(doc: Record<string, unknown> | null): AppliedPreferences {
  const general = section(doc, 'general');
  const sync = section(doc, 'sync');
  const lexiloom = section(doc, 'lexiloom');
  const trashEnabled =
    typeof general.trashEnabled === 'boolean' ? general.trashEnabled : DEFAULT_APPLIED.trashEnabled;
  return {
    trashEnabled,
    trashRetentionDays: retentionDays(general.trashRetentionDays),
    backupRetentionCount: retentionCount(sync.backupRetentionCount),
    showVulgar: lexiloom.showVulgar === true,
  };
}

/**
 * The sections as they are stored: a number the service applies that is outside its range takes its default.
 * A value that is missing or of another type is left to the page's own reading.
 */
export function checkedSections(sections: Record<string, unknown>): Record<string, unknown> {
  const fix = (name: string, key: string, check: (value: unknown) => unknown): void => {
    const value = sections[name];
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return;
    const record = value as Record<string, unknown>;
    if (typeof record[key] !== 'number') return;
    const checked = check(record[key]);
    if (checked !== record[key]) sections[name] = { ...record, [key]: checked };
  };
  fix('general', 'trashRetentionDays', retentionDays);
  fix('sync', 'backupRetentionCount', retentionCount);
  return sections;
}

export function readPreferences(
  db: Db,
  userId: string,
): { document: Record<string, unknown> | null; updatedAt: number | null } {
  const row = prepared(db, 'SELECT document, updated_at FROM preferences WHERE user_id = ?').get(userId) as
    { document: string; updated_at: number } | undefined;
  return row
    ? {
        document: row.document.length > storedJsonLimit(PREFERENCES_LIMIT) ? null : parseObject(row.document),
        updatedAt: row.updated_at,
      }
    : { document: null, updatedAt: null };
}

export function appliedPreferences(db: Db, userId: string): AppliedPreferences {
  return appliedFrom(readPreferences(db, userId).document);
}

export interface VersionRules {
  maxVersionsPerSong: number;
  autoPrune: boolean;
  minCharDiffForVersion: number;
  minSecondsBetweenVersions: number;
}

const clampInt = (value: unknown, min: number, max: number, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value)
    ? Math.min(max, Math.max(min, Math.round(value)))
    : fallback;

/** The `versions` section sent with an update, each value brought into its range. */
export function versionRules(prefs: Record<string, unknown> | null | undefined): VersionRules {
  const p = prefs ?? {};
  return {
    maxVersionsPerSong: clampInt(p.maxVersionsPerSong, 0, 1000, 50),
    autoPrune: typeof p.autoPrune === 'boolean' ? p.autoPrune : true,
    minCharDiffForVersion: clampInt(p.minCharDiffForVersion, 0, 10000, 25),
    minSecondsBetweenVersions: clampInt(p.minSecondsBetweenVersions, 0, 86400, 60),
  };
}
