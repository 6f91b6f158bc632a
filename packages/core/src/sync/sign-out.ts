// Ends the use of an account in this window. A normal sign-out keeps whatever is not yet on the service; a wipe
// (the account was deleted on the service) removes everything of the account and nothing of any other.

import { bulkPurgeRecordings, purgeRecordingsForSongs } from '../audio/recordings';
import { bindPreferencesStore, getPreferencesBinding } from '../prefs';
import {
  accountDatabaseKey,
  accountDatabaseName,
  accountIdOfOAuthKey,
  assertAccountId,
  bumpOAuthRevocation,
  dailyReminderShownAtKey,
  emailVerifyBannerDismissedKey,
  goalsStatsKey,
  autoBackupStartedAtKey,
  lastAutoBackupAtKey,
  lastSongIdKey,
  preferencesKey,
  preferencesMetaKey,
  rhymeRecentKey,
  songSyncCursorKey,
  weeklyReportShownAtKey,
} from '../storage/accountScope';
import { listLocalKeys, removeLocal } from '../storage/localStore';
import { webLocks, type SyncAccount } from '../storage/openSyncAccount';
import { hasUnsyncedChanges } from '../storage/syncDatabase';
import { TIMED_OUT, withTimeout } from '../storage/withTimeout';
import { forgetGoalsTracker } from '../shell/goals';
import type { AccountPhase, AccountPreparation, PreparationLocks } from './preparation';

export const FLUSH_BUDGET_MS = 5000;
export const SONG_IDS_BUDGET_MS = 2000;
export const DELETE_BUDGET_MS = 3000;
export const RECORDINGS_BUDGET_MS = 5000;
export const SAVE_BEFORE_SIGN_OUT_BUDGET_MS = 5000;

export type DeleteResult = 'deleted' | 'in-use' | 'failed';

// The idle sign-out and a session end do not pass the unsaved-changes guard; the frame registers a local save of
// the editor here so that those edits still reach the account database (and so keep it, being unsynchronised).
let signOutSaveHandler: (() => Promise<unknown>) | null = null;

export function setSignOutSaveHandler(handler: (() => Promise<unknown>) | null): void {
  signOutSaveHandler = handler;
}

async function settleWithin(work: () => Promise<unknown>, ms: number): Promise<void> {
  try {
    await withTimeout(work(), ms);
  } catch {
    // Failures are the work's own business; the sign-out goes on.
  }
}

export async function flushAllEngines(account: SyncAccount, budget = FLUSH_BUDGET_MS): Promise<void> {
  const flushes = account.engines.all().map((engine) => {
    try {
      return engine.flushNow().catch(() => {});
    } catch {
      return Promise.resolve();
    }
  });
  await withTimeout(Promise.all(flushes), budget);
}

export interface DeleteOptions {
  unconditional?: boolean;
  timeoutMs?: number;
  /** null: the web view has no Web Locks; the page's own when not given. */
  locks?: PreparationLocks | null;
}

export async function deleteAccountDatabase(
  account: SyncAccount,
  options: DeleteOptions = {},
): Promise<DeleteResult> {
  const { unconditional = false, timeoutMs = DELETE_BUDGET_MS } = options;
  const accountId = account.accountId;
  await account.close();

  const drop = async (): Promise<DeleteResult> => {
    removeLocal(songSyncCursorKey(accountId));
    if (unconditional) removeLocal(lastSongIdKey(accountId));
    try {
      const deleted = await withTimeout(account.db.delete({ disableAutoOpen: true }), timeoutMs);
      return deleted === TIMED_OUT ? 'failed' : 'deleted';
    } catch {
      return 'failed';
    }
  };

  const locks = options.locks === undefined ? (webLocks() as PreparationLocks | null) : options.locks;
  if (!locks) return unconditional ? drop() : 'in-use';
  try {
    // The drop returns when its race ends, so the exclusive lock is never held past the budget even while the
    // deletion itself is still blocked: later opens of the account do not hang behind it.
    return (await locks.request(
      accountDatabaseName(accountId),
      { mode: 'exclusive', ifAvailable: true },
      (lock) => (lock ? drop() : unconditional ? drop() : Promise.resolve('in-use')),
    )) as DeleteResult;
  } catch {
    return unconditional ? drop() : 'failed';
  }
}

export function clearAccountOAuthTokens(accountId: string): void {
  assertAccountId(accountId);
  bumpOAuthRevocation(accountId);
  for (const name of listLocalKeys()) if (accountIdOfOAuthKey(name) === accountId) removeLocal(name);
}

export function clearAccountLocalData(accountId: string): void {
  try {
    forgetGoalsTracker(accountId);
  } catch {
    // The cached tracker only lives as long as the page.
  }
  for (const name of [
    goalsStatsKey(accountId),
    rhymeRecentKey(accountId),
    dailyReminderShownAtKey(accountId),
    weeklyReportShownAtKey(accountId),
  ]) {
    removeLocal(name);
  }
  try {
    globalThis.sessionStorage?.removeItem(emailVerifyBannerDismissedKey(accountId));
  } catch {
    // Session storage ends with the window anyway.
  }
}

export function clearAccountPreferences(accountId: string): void {
  removeLocal(preferencesKey(accountId));
  removeLocal(preferencesMetaKey(accountId));
}

async function allSongIds(account: SyncAccount, budget: number): Promise<string[]> {
  try {
    const ids = await withTimeout(account.db.songs.toCollection().primaryKeys(), budget);
    return ids === TIMED_OUT ? [] : ids;
  } catch (error) {
    console.error('Could not read the song ids for the recording clean-up', error);
    return [];
  }
}

export async function songIdsToPurgeOnSignOut(
  account: SyncAccount,
  budget = SONG_IDS_BUDGET_MS,
): Promise<string[]> {
  const binding = getPreferencesBinding();
  if (binding.accountId !== account.accountId) return [];
  if (binding.store.getSnapshot().recording.keepRecordingsAfterSession) return [];
  return allSongIds(account, budget);
}

export async function purgeRecordingsOnSignOut(
  songIds: string[],
  budget = RECORDINGS_BUDGET_MS,
): Promise<void> {
  if (songIds.length === 0) return;
  try {
    await withTimeout(bulkPurgeRecordings(songIds), budget);
  } catch (error) {
    console.error('Could not remove the recordings at sign-out', error);
  }
}

export interface SignOutControllerOptions {
  phaseRef: { readonly current: AccountPhase };
  preparationRef: { readonly current: AccountPreparation | null };
  commitPhase(updater: (phase: AccountPhase) => AccountPhase): Promise<AccountPhase>;
  onSignedOut(): void;
  locks?: PreparationLocks | null;
}

export interface SignOutController {
  signOut(options?: { sessionEnded?: boolean }): Promise<void>;
  wipeAndSignOut(): Promise<void>;
}

/** One per gate; it reads the options of the latest render each time it needs them. */
export function signOutController(options: () => SignOutControllerOptions): SignOutController {
  const latest = {
    get current() {
      return options();
    },
  };
  let inProgress: Promise<void> | null = null;
  let wipeRequested = false;
  let wipeDone = false;
  let reported = false;

  const report = () => {
    if (reported) return;
    reported = true;
    latest.current.onSignedOut();
  };
  const deleteOptions = (over: DeleteOptions = {}): DeleteOptions =>
    latest.current.locks === undefined ? over : { ...over, locks: latest.current.locks };

  const wipeAccount = async (account: SyncAccount, preparation: AccountPreparation) => {
    if (wipeDone) return;
    wipeDone = true;
    const id = account.accountId;
    preparation.markClosed();
    clearAccountPreferences(id);
    clearAccountOAuthTokens(id);
    clearAccountLocalData(id);
    removeLocal(lastAutoBackupAtKey(id));
    removeLocal(autoBackupStartedAtKey(id));
    const songIds = await allSongIds(account, SONG_IDS_BUDGET_MS);
    await deleteAccountDatabase(account, deleteOptions({ unconditional: true }));
    removeLocal(accountDatabaseKey(id));
    await settleWithin(() => purgeRecordingsForSongs(songIds), RECORDINGS_BUDGET_MS);
    clearAccountLocalData(id);
  };

  const track = (work: Promise<void>) => {
    const running = work.finally(() => {
      if (inProgress === running) inProgress = null;
    });
    inProgress = running;
    return running;
  };

  const runSignOut = async (account: SyncAccount, preparation: AccountPreparation, sessionEnded: boolean) => {
    try {
      const save = signOutSaveHandler;
      if (save) await settleWithin(save, SAVE_BEFORE_SIGN_OUT_BUDGET_MS);
      if (!sessionEnded) await flushAllEngines(account, FLUSH_BUDGET_MS);
      const rendered = await latest.current.commitPhase((phase) =>
        phase.kind === 'ready' && phase.account === account ? { kind: 'signing-out' } : phase,
      );
      if (rendered.kind !== 'signing-out') {
        if (rendered.kind === 'session-changed' || rendered.kind === 'closed-elsewhere') {
          clearAccountOAuthTokens(account.accountId);
          report();
        }
        return;
      }
      clearAccountOAuthTokens(account.accountId);
      const songIds = wipeRequested ? [] : await songIdsToPurgeOnSignOut(account);
      if (wipeRequested) {
        await wipeAccount(account, preparation);
      } else if (await hasUnsyncedChanges(account.db)) {
        await preparation.close();
      } else {
        preparation.markClosed();
        await deleteAccountDatabase(account, deleteOptions());
      }
      if (!wipeRequested) await purgeRecordingsOnSignOut(songIds);
      report();
    } catch (error) {
      console.error('Sign-out clean-up failed', error);
      report();
    }
  };

  const signOut = (options: { sessionEnded?: boolean } = {}): Promise<void> => {
    if (inProgress) return inProgress;
    const phase = latest.current.phaseRef.current;
    const preparation = latest.current.preparationRef.current;
    if (phase.kind !== 'ready' || !preparation) return Promise.resolve();
    return track(runSignOut(phase.account, preparation, options.sessionEnded === true));
  };

  const wipeAndSignOut = (): Promise<void> => {
    wipeRequested = true;
    bindPreferencesStore(null);
    const preparation = latest.current.preparationRef.current;
    if (!preparation) {
      report();
      return Promise.resolve();
    }
    const before = inProgress;
    return track(
      (async () => {
        await before?.catch(() => {});
        try {
          await latest.current.commitPhase(() => ({ kind: 'signing-out' }));
          const { account } = await preparation.prepared;
          await wipeAccount(account, preparation);
        } catch (error) {
          console.error('Wiping the account failed', error);
        }
        report();
      })(),
    );
  };

  return { signOut, wipeAndSignOut };
}
