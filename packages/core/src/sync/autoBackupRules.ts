// When songs are backed up on their own: after saves ("realtime", "on-save") or on a schedule measured from the
// last scheduled backup, which is kept per account.
import type { Preferences } from '../prefs';
import { autoBackupStartedAtKey, lastAutoBackupAtKey, readLocal, writeLocal } from '../storage';

export type BackupSyncPrefs = Pick<
  Preferences['sync'],
  'autoBackup' | 'backupFrequency' | 'backupProvider' | 'backupLocationPath'
>;

export const BACKUP_INTERVALS_MS: Readonly<Record<string, number>> = {
  hourly: 3_600_000,
  daily: 86_400_000,
  weekly: 604_800_000,
};

export const ON_SAVE_BACKUP_DELAY_MS = 5_000;
export const SCHEDULE_CHECK_INTERVAL_MS = 600_000;

export function backsUpOnSave(sync: BackupSyncPrefs): boolean {
  return sync.autoBackup && (sync.backupFrequency === 'realtime' || sync.backupFrequency === 'on-save');
}

export function isScheduledBackupDue(sync: BackupSyncPrefs, lastAt: number | null, now: number): boolean {
  if (!sync.autoBackup) return false;
  const interval = Object.hasOwn(BACKUP_INTERVALS_MS, sync.backupFrequency)
    ? BACKUP_INTERVALS_MS[sync.backupFrequency]
    : undefined;
  if (interval === undefined) return false;
  if (lastAt === null) return true;
  return now - lastAt >= interval;
}

function readTime(key: string): number | null {
  const text = readLocal(key);
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export function readLastAutoBackupAt(accountId: string): number | null {
  return readTime(lastAutoBackupAtKey(accountId));
}

export function writeLastAutoBackupAt(accountId: string, time: number): void {
  writeLocal(lastAutoBackupAtKey(accountId), String(time));
}

/**
 * Marks a scheduled backup as started and answers where the service may resume from: the start of an earlier
 * run that never finished (the window was closed or killed before its answer), so that the songs that run
 * already backed up are not written twice; nothing when the last run finished.
 */
export function startScheduledBackup(accountId: string, now: number): number | undefined {
  const started = readTime(autoBackupStartedAtKey(accountId));
  const finished = readLastAutoBackupAt(accountId);
  const unfinished = started !== null && started <= now && (finished === null || started > finished);
  const since = unfinished ? started : undefined;
  writeLocal(autoBackupStartedAtKey(accountId), String(since ?? now));
  return since;
}

/** The service's provider and folder for a backup: the folder only when one is set. */
export type BackupProvider = BackupSyncPrefs['backupProvider'];

export function backupTarget(sync: BackupSyncPrefs): { provider: BackupProvider; basePath?: string } {
  return sync.backupLocationPath === ''
    ? { provider: sync.backupProvider }
    : { provider: sync.backupProvider, basePath: sync.backupLocationPath };
}

export function backedUpSongsText(count: number): string {
  return `Backed up ${count} ${count === 1 ? 'song' : 'songs'}`;
}
