// Automatic backups for the signed-in account's frame: one backup of a song 5 s after its last save, and one of
// every song whenever the schedule's interval has passed, checked at mount and every 10 minutes. The service
// writes them; for a cloud drive each request carries this page's connection there (its access token).
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

import { isNetworkError, parseProcedureResult, trpcClient } from '../api';
import { getPreferencesStore } from '../prefs';
import { notify } from '../shell/toasts/notify';
import {
  NotConnectedError,
  backupAccessToken,
  backupsPausedText,
} from '../storage/providers/backupConnection';
import {
  ON_SAVE_BACKUP_DELAY_MS,
  SCHEDULE_CHECK_INTERVAL_MS,
  backedUpSongsText,
  backsUpOnSave,
  backupTarget,
  isScheduledBackupDue,
  readLastAutoBackupAt,
  startScheduledBackup,
  writeLastAutoBackupAt,
  type BackupProvider,
  type BackupSyncPrefs,
} from './autoBackupRules';

type Target = { provider: BackupProvider; basePath?: string; accessToken?: string };

export interface AutoBackupDeps {
  /** The sync section as it is now. */
  sync?: () => BackupSyncPrefs;
  backup?: (input: Target & { songId: string }) => Promise<unknown>;
  backupAll?: (input: Target & { since?: number }) => Promise<unknown>;
  /** The account's access token for a cloud drive (see `backupAccessToken`). */
  accessToken?: (accountId: string, provider: BackupProvider) => Promise<string | undefined>;
  now?: () => number;
  /** Opens the settings at Sync & Backup, the toast's action while backups wait for a connection. */
  openSyncSettings?: () => void;
}

/** The service's target, with the page's connection when the provider is a cloud drive. */
async function connectedTarget(
  sync: BackupSyncPrefs,
  accountId: string,
  deps: AutoBackupDeps,
): Promise<Target> {
  const target = backupTarget(sync);
  const token = await (deps.accessToken ?? backupAccessToken)(accountId, target.provider);
  return token === undefined ? target : { ...target, accessToken: token };
}

// Shared by every mounted hook of the page, so that two frames never run two scheduled backups at once.
let scheduledBackupRunning = false;

/** What a failed scheduled backup says: the service's reason, or that no answer came (never the browser's own words). */
export function backupFailedText(error: unknown): string {
  if (isNetworkError(error))
    return 'Backup failed: the service could not be reached or stopped answering. The backup is tried again at the next check, every 10 minutes.';
  return `Backup failed: ${error instanceof Error ? error.message : String(error)}`;
}

export function useAutoBackup(
  enabled: boolean,
  accountId: string,
  deps: AutoBackupDeps = {},
): { noteSongSaved(songId: string): void } {
  const latest = useRef({ enabled, accountId, deps });
  useLayoutEffect(() => {
    latest.current = { enabled, accountId, deps };
  });
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  // A backup that waits for a connection says so once while this frame lives, not at every save or check.
  const pausedTold = useRef(new Set<BackupProvider>());
  /** True when the failure was the missing connection, which has then been told. */
  const toldPaused = (error: unknown): boolean => {
    if (!(error instanceof NotConnectedError)) return false;
    const provider = error.provider as BackupProvider;
    if (!pausedTold.current.has(provider)) {
      pausedTold.current.add(provider);
      const open = latest.current.deps.openSyncSettings;
      notify(
        'info',
        backupsPausedText(error.provider),
        open ? { label: 'Open Settings', run: open } : undefined,
      );
    }
    return true;
  };

  const currentSync = () => (latest.current.deps.sync ?? (() => getPreferencesStore().getSnapshot().sync))();
  const now = () => (latest.current.deps.now ?? Date.now)();

  useEffect(() => {
    const check = async () => {
      if (scheduledBackupRunning) return;
      const { accountId: account, deps: current } = latest.current;
      const sync = currentSync();
      if (!isScheduledBackupDue(sync, readLastAutoBackupAt(account), now())) return;
      scheduledBackupRunning = true;
      try {
        const backupAll = current.backupAll ?? ((input) => trpcClient.storage.backupAll.mutate(input));
        const target = await connectedTarget(sync, account, current);
        const since = startScheduledBackup(account, now());
        const answer = parseProcedureResult(
          'storage.backupAll',
          await backupAll(since === undefined ? target : { ...target, since }),
        );
        writeLastAutoBackupAt(account, now());
        if (answer.succeeded > 0) notify('backupComplete', backedUpSongsText(answer.succeeded));
      } catch (error) {
        console.warn('[auto-backup] scheduled backup failed:', error);
        if (toldPaused(error)) return;
        // The service says why (a folder that is a file, a full disk); a run on save stays silent.
        notify('syncError', backupFailedText(error));
      } finally {
        scheduledBackupRunning = false;
      }
    };
    void check();
    const interval = setInterval(() => void check(), SCHEDULE_CHECK_INTERVAL_MS);
    const pending = timers.current;
    return () => {
      clearInterval(interval);
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const noteSongSaved = useCallback((songId: string) => {
    if (!latest.current.enabled || !backsUpOnSave(currentSync())) return;
    const pending = timers.current;
    const earlier = pending.get(songId);
    if (earlier !== undefined) clearTimeout(earlier);
    pending.set(
      songId,
      setTimeout(() => {
        pending.delete(songId);
        const sync = currentSync();
        const { accountId: account, deps: current } = latest.current;
        const backup = current.backup ?? ((input) => trpcClient.storage.backup.mutate(input));
        connectedTarget(sync, account, current)
          .then((target) => backup({ songId, ...target }))
          .then(
            () => notify('backupComplete', 'Song backed up'),
            (error: unknown) => {
              console.warn('[auto-backup] on-save backup failed:', error);
              toldPaused(error);
            },
          );
      }, ON_SAVE_BACKUP_DELAY_MS),
    );
  }, []);

  return { noteSongSaved };
}
