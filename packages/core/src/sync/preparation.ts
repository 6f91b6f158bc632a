// Prepares one account's local data before the application shows: legacy migration and adoption under the
// page-wide migration lock, then the account database. One preparation per account per page, shared by its gates.

import type { DexieOptions } from 'dexie';

import { bindPreferencesStore } from '../prefs';
import {
  MIGRATION_LOCK,
  PREFERENCES_KEY,
  accountIdOfOAuthKey,
  assertAccountId,
  preferencesKey,
} from '../storage/accountScope';
import { isDiskFullError } from '../storage/diskFull';
import { listLocalKeys, readLocal, removeLocal } from '../storage/localStore';
import {
  isDamagedDatabaseError,
  openMemorySyncAccount,
  openSyncAccount,
  setAsideSyncDatabase,
  webLocks,
  type ClosedElsewhereReason,
  type SyncAccount,
} from '../storage/openSyncAccount';
import { TIMED_OUT, withTimeout } from '../storage/withTimeout';
import type { SessionClock } from './account-scope';
import {
  adoptLegacyGoalsStats,
  adoptLegacyPreferences,
  adoptQuarantinedChanges,
  sessionInfoSchema,
  type AdoptionClient,
  type SessionAnswer,
} from './adoption';
import { adoptLegacyLastSongId, migrateLegacyDatabase } from './legacy-migration';

export const SESSION_CHECK_TIMEOUT_MS = 4000;
/** Below the loading screen's 15 s notice: one hung window must not hold every other window's start. */
export const MIGRATION_LOCK_TIMEOUT_MS = 10_000;
export const SESSION_CHECK_FAILED = 'The server session check failed or timed out';

export type CloseReason = ClosedElsewhereReason | 'unknown';

export interface PreparedAccount {
  account: SyncAccount;
  sessionChanged: boolean;
  /** The database in use could not be opened or read: it was set aside and this one fills from the service. */
  rebuilt?: true;
  /** The disk refused the database's writes: the account runs in memory and fills from the service. */
  diskFull?: true;
}

export const DATABASE_REBUILT =
  "This computer's copy of your songs was damaged and has been rebuilt from your account. The damaged copy is " +
  'kept; changes in it that had not reached your account could not be read.';

const DISK_PROBE = 'versari-disk-probe';

/**
 * Opens and reads the account's database once, then writes a mark to it that goes again at once: 'damaged' only
 * when the open or read fails as a damaged file does, 'full' when the disk has no room for it.
 */
async function usable(account: SyncAccount): Promise<'usable' | 'damaged' | 'full'> {
  const { db } = account;
  try {
    await db.open();
    await db.songs.limit(1).toArray();
  } catch (error) {
    if (isDamagedDatabaseError(error)) return 'damaged';
    return isDiskFullError(error) ? 'full' : 'usable';
  }
  try {
    await db.transaction('rw', db.adoptions, async () => {
      await db.adoptions.put({ key: DISK_PROBE });
      await db.adoptions.delete(DISK_PROBE);
    });
  } catch (error) {
    // Any other failure of a write is the save's to report, as before.
    if (isDiskFullError(error)) return 'full';
  }
  return 'usable';
}

/** Web Locks as the preparation uses them; a signal bounds the wait. */
export interface PreparationLocks {
  request(
    name: string,
    options: { mode: 'shared' | 'exclusive'; ifAvailable?: boolean; signal?: AbortSignal },
    callback: (lock: unknown) => Promise<unknown>,
  ): Promise<unknown>;
}

/** Where the account's data lives and which locks it takes; the page's own unless a test says otherwise. */
export interface PreparationEnvironment {
  dexie?: DexieOptions;
  /** null: the web view has no Web Locks. */
  locks?: PreparationLocks | null;
  migrationLockTimeoutMs?: number;
}

export const LOCK_WAIT_TIMED_OUT = Symbol('lock wait timed out');

function pageLocks(env: PreparationEnvironment): PreparationLocks | null {
  return env.locks === undefined ? (webLocks() as PreparationLocks | null) : env.locks;
}

/**
 * Runs the work under the page-wide migration lock. Without Web Locks, or when the lock manager refuses, it runs
 * unlocked; when the lock is not granted within the wait budget the work is skipped.
 */
export async function withMigrationLock<T>(
  work: () => Promise<T>,
  env: PreparationEnvironment = {},
): Promise<T | typeof LOCK_WAIT_TIMED_OUT> {
  const locks = pageLocks(env);
  if (!locks) return work();
  let started = false;
  const signal = AbortSignal.timeout(env.migrationLockTimeoutMs ?? MIGRATION_LOCK_TIMEOUT_MS);
  try {
    return (await locks.request(MIGRATION_LOCK, { mode: 'exclusive', signal }, () => {
      started = true;
      return work();
    })) as T;
  } catch (error) {
    if (started) throw error;
    if (signal.aborted) return LOCK_WAIT_TIMED_OUT;
    return work();
  }
}

/** One `sync.sessionInfo` query per preparation, bounded, shared by everything that needs the session clock. */
export class SessionCheck {
  private pending: Promise<SessionAnswer | null> | null = null;

  constructor(
    private readonly client: AdoptionClient,
    private readonly timeoutMs: number,
    private readonly now: () => number = Date.now,
  ) {}

  private request(): Promise<SessionAnswer | null> {
    if (!this.pending) {
      const asked = (async (): Promise<SessionAnswer | null> => {
        try {
          const info = sessionInfoSchema.parse(await this.client.sync.sessionInfo.query());
          return { info, deviceNow: this.now() };
        } catch {
          return null;
        }
      })();
      this.pending = withTimeout(asked, this.timeoutMs).then((answer) =>
        answer === TIMED_OUT ? null : answer,
      );
    }
    return this.pending;
  }

  async answer(): Promise<SessionAnswer> {
    const answer = await this.request();
    if (!answer) throw new Error(SESSION_CHECK_FAILED);
    return answer;
  }

  async clockFor(accountId: string): Promise<SessionClock | null> {
    const answer = await this.request();
    if (!answer || answer.info.userId !== accountId) return null;
    return {
      signedInAt: answer.info.signedInAt,
      serverNow: answer.info.serverNow,
      deviceNow: answer.deviceNow,
    };
  }
}

/** Tokens of earlier versions carry no account: nobody can tell whose they are. */
export function pruneUnscopedOAuthTokens(): void {
  for (const name of listLocalKeys()) if (accountIdOfOAuthKey(name) === null) removeLocal(name);
}

export async function prepareAccount(
  accountId: string,
  client: AdoptionClient,
  sessionCheckTimeoutMs: number,
  onClosedElsewhere: (reason: ClosedElsewhereReason) => void,
  env: PreparationEnvironment = {},
): Promise<PreparedAccount> {
  assertAccountId(accountId);
  const check = new SessionCheck(client, sessionCheckTimeoutMs);
  let account: SyncAccount | null = null;
  const open = async (): Promise<SyncAccount> => {
    account ??= openSyncAccount(accountId, {
      onClosedElsewhere,
      ...(env.dexie ? { dexieOptions: env.dexie } : {}),
      locks: pageLocks(env),
    });
    await account.lockAcquired;
    return account;
  };

  let sessionChanged = false;
  // A lock wait that runs out skips these steps and their fallback alike: the legacy data waits for a later start.
  await withMigrationLock(async () => {
    try {
      await migrateLegacyDatabase(env.dexie ? { dexie: env.dexie } : {});
      adoptLegacyLastSongId(accountId);
      pruneUnscopedOAuthTokens();
      const opened = await open();
      const outcome = await adoptQuarantinedChanges(opened, client, {
        sessionAnswer: () => check.answer(),
        ...(env.dexie ? { dexie: env.dexie } : {}),
      });
      sessionChanged = outcome.sessionChanged;
      const wantsClock = readLocal(PREFERENCES_KEY) !== null && readLocal(preferencesKey(accountId)) === null;
      adoptLegacyPreferences(accountId, wantsClock ? await check.clockFor(accountId) : null);
      if (!sessionChanged) adoptLegacyGoalsStats(accountId);
    } catch {
      adoptLegacyPreferences(accountId, null);
      if (!sessionChanged) adoptLegacyGoalsStats(accountId);
    }
  }, env);
  let opened = await open();
  let state = await usable(opened);
  let rebuilt = false;
  if (state === 'damaged') {
    await opened.close();
    setAsideSyncDatabase(accountId, opened.db.name);
    account = null;
    opened = await open();
    rebuilt = true;
    state = await usable(opened);
  }
  const said = { sessionChanged, ...(rebuilt ? { rebuilt: true as const } : {}) };
  if (state !== 'full') return { account: opened, ...said };
  // The stored database stays closed: the account's lock is the memory one's now.
  const memory = await openMemorySyncAccount(accountId, opened, { onClosedElsewhere, locks: pageLocks(env) });
  await opened.close();
  await memory.lockAcquired;
  return { account: memory, ...said, diskFull: true };
}

export interface PreparationOptions extends PreparationEnvironment {
  sessionCheckTimeoutMs?: number;
}

/** The page-wide registry: at most one open preparation per account. */
export const accountPreparations = new Map<string, AccountPreparation>();

export class AccountPreparation {
  readonly prepared: Promise<PreparedAccount>;
  private reason: CloseReason | null = null;
  private readonly listeners = new Set<(reason: CloseReason) => void>();
  private holders = 0;
  private releaseTimer: ReturnType<typeof setTimeout> | null = null;
  private closed = false;
  private closing: Promise<void> | null = null;
  private releaseSettingsStore: (() => void) | null = null;

  constructor(
    readonly accountId: string,
    client: AdoptionClient,
    options: PreparationOptions = {},
  ) {
    this.prepared = prepareAccount(
      accountId,
      client,
      options.sessionCheckTimeoutMs ?? SESSION_CHECK_TIMEOUT_MS,
      (reason) => this.reportClosedElsewhere(reason),
      options,
    ).then((prepared) => {
      // Bound before anyone sees the account; never for a session that belongs to someone else.
      if (!this.closed && !prepared.sessionChanged)
        this.releaseSettingsStore = bindPreferencesStore(accountId);
      return prepared;
    });
    // The gate handles a rejection; this keeps an unobserved one from being reported as unhandled.
    this.prepared.catch(() => {});
  }

  isClosed(): boolean {
    return this.closed;
  }

  closedElsewhereReason(): CloseReason | null {
    return this.reason;
  }

  retain(listener: (reason: CloseReason) => void): () => void {
    if (this.releaseTimer !== null) {
      clearTimeout(this.releaseTimer);
      this.releaseTimer = null;
    }
    this.holders += 1;
    this.listeners.add(listener);
    if (this.reason !== null) listener(this.reason);
    return () => {
      this.listeners.delete(listener);
    };
  }

  release(): void {
    this.holders = Math.max(0, this.holders - 1);
    if (this.holders > 0 || this.closed) return;
    if (this.releaseTimer !== null) clearTimeout(this.releaseTimer);
    // Deferred, so that a gate that unmounts and mounts again in one turn keeps this preparation.
    this.releaseTimer = setTimeout(() => {
      this.releaseTimer = null;
      if (this.holders === 0) void this.close();
    }, 0);
  }

  markClosed(): void {
    if (this.closed) return;
    this.closed = true;
    this.releaseSettingsStore?.();
    this.releaseSettingsStore = null;
    if (this.releaseTimer !== null) {
      clearTimeout(this.releaseTimer);
      this.releaseTimer = null;
    }
    if (accountPreparations.get(this.accountId) === this) accountPreparations.delete(this.accountId);
  }

  close(): Promise<void> {
    this.markClosed();
    this.closing ??= this.prepared.then(
      ({ account }) => account.close(),
      () => {},
    );
    return this.closing;
  }

  reportClosedElsewhere(reason: CloseReason): void {
    if (this.reason !== null) return;
    this.reason = reason;
    for (const listener of [...this.listeners]) listener(reason);
  }
}

export function getAccountPreparation(
  accountId: string,
  client: AdoptionClient,
  options: PreparationOptions = {},
): AccountPreparation {
  const existing = accountPreparations.get(accountId);
  if (existing && !existing.isClosed()) return existing;
  const preparation = new AccountPreparation(accountId, client, options);
  accountPreparations.set(accountId, preparation);
  return preparation;
}

/** The gate's state: exactly one at a time. */
export type AccountPhase =
  | { kind: 'preparing' }
  | { kind: 'ready'; account: SyncAccount; rebuilt?: true; diskFull?: true }
  | { kind: 'signing-out' }
  | { kind: 'session-changed' }
  | { kind: 'closed-elsewhere'; reason: CloseReason };
