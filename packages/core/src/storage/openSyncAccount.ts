// Opens one account's local data: its database, stores, pull cursor, engine registry and the shared lock that
// tells a deleting window whether another one still has the account open.

import type { DexieOptions } from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';

import { accountDatabaseKey, accountDatabaseName, songSyncCursorKey } from './accountScope';
import { readLocal, removeLocal, writeLocal } from './localStore';
import { createOutboxStore, type OutboxStore } from './outboxStore';
import { createSongStore, type EntityStore } from './songStore';
import { SyncDatabase } from './syncDatabase';

export type ClosedElsewhereReason = 'upgraded' | 'deleted';

export interface CursorStorage {
  load(): string | null;
  save(text: string): void;
}

/** The part of a sync engine the account needs: sign-out flushes every registered one. */
export interface RegisteredEngine {
  flushNow(): Promise<unknown>;
}

export interface EngineRegistry {
  set(type: string, engine: RegisteredEngine): void;
  delete(type: string, engine?: RegisteredEngine): boolean;
  get(type: string): RegisteredEngine | undefined;
  all(): RegisteredEngine[];
}

export interface SyncAccount {
  accountId: string;
  db: SyncDatabase;
  stores: { songStore: EntityStore; outboxStore: OutboxStore };
  songCursorStorage: CursorStorage;
  engines: EngineRegistry;
  lockAcquired: Promise<void>;
  close(): Promise<void>;
}

/** The subset of Web Locks used here; absent where the web view offers none. */
export interface LockManagerLike {
  request(
    name: string,
    options: { mode: 'shared' | 'exclusive'; ifAvailable?: boolean },
    callback: (lock: unknown) => Promise<unknown>,
  ): Promise<unknown>;
}

export interface OpenSyncAccountOptions {
  onClosedElsewhere?: (reason: ClosedElsewhereReason) => void;
  /** Where the database lives; the page's own IndexedDB when not given. */
  dexieOptions?: DexieOptions;
  locks?: LockManagerLike | null;
}

export function webLocks(): LockManagerLike | null {
  const nav = (globalThis as { navigator?: { locks?: LockManagerLike } }).navigator;
  return nav?.locks ?? null;
}

function createEngineRegistry(): EngineRegistry {
  const engines = new Map<string, RegisteredEngine>();
  return {
    set: (type, engine) => void engines.set(type, engine),
    delete(type, engine) {
      if (engine !== undefined && engines.get(type) !== engine) return false;
      return engines.delete(type);
    },
    get: (type) => engines.get(type),
    all: () => [...engines.values()],
  };
}

/** Holds the named lock in shared mode until released; a refused request still lets the account open. */
function holdSharedLock(
  locks: LockManagerLike | null,
  name: string,
): { acquired: Promise<void>; release(): Promise<void> } {
  if (!locks) return { acquired: Promise.resolve(), release: () => Promise.resolve() };
  let releaseHeld!: () => void;
  const held = new Promise<void>((resolve) => (releaseHeld = resolve));
  let granted!: () => void;
  const acquired = new Promise<void>((resolve) => (granted = resolve));
  let settled: Promise<unknown>;
  try {
    settled = locks
      .request(name, { mode: 'shared' }, () => {
        granted();
        return held;
      })
      .catch(() => granted());
  } catch {
    granted();
    settled = Promise.resolve();
  }
  return {
    acquired,
    release: async () => {
      releaseHeld();
      await settled;
    },
  };
}

/** The generation of the account's database in use: 1 for the first, counted up by each one set aside. */
function databaseGeneration(accountId: string): number {
  const stored = readLocal(accountDatabaseKey(accountId));
  const match = stored === null ? null : /^versari-sync-(\d{1,6}):(.*)$/s.exec(stored);
  return match && match[2] === accountId ? Number(match[1]) : 1;
}

/** The name of the account's database in use (the first one's is `accountDatabaseName`). */
export function syncDatabaseName(accountId: string): string {
  const generation = databaseGeneration(accountId);
  return generation <= 1 ? accountDatabaseName(accountId) : `versari-sync-${generation}:${accountId}`;
}

/**
 * Leaves the damaged database where it is, kept, and names a new, empty one for the next open; the pull starts
 * again from the beginning, so that the new one fills from the service. Another window that set it aside first
 * has named the new one already.
 */
export function setAsideSyncDatabase(accountId: string, damaged: string): void {
  if (syncDatabaseName(accountId) !== damaged) return;
  writeLocal(accountDatabaseKey(accountId), `versari-sync-${databaseGeneration(accountId) + 1}:${accountId}`);
  removeLocal(songSyncCursorKey(accountId));
}

/** Whether an open or a read failed as a damaged file does: there, but it cannot be opened or read. */
export function isDamagedDatabaseError(error: unknown): boolean {
  // Dexie wraps the engine's DOMException (which is not always an Error) as `inner`.
  let cause: unknown = error;
  for (let depth = 0; typeof cause === 'object' && cause !== null && depth < 3; depth += 1) {
    const { name, inner } = cause as { name?: unknown; inner?: unknown };
    if (name === 'UnknownError') return true;
    cause = inner;
  }
  return false;
}

/**
 * The account over a database held in memory, for a start on a full disk: it fills from the service and sends
 * what changes as the stored one does, and nothing of it outlives the window. What `stored` could still be read
 * of is copied in, so its unsent changes go too, under their own change ids; the stored database is left as it is.
 */
export async function openMemorySyncAccount(
  accountId: string,
  stored: SyncAccount | null,
  options: Omit<OpenSyncAccountOptions, 'dexieOptions'> = {},
): Promise<SyncAccount> {
  const account = openSyncAccount(accountId, {
    ...options,
    dexieOptions: { indexedDB: new IDBFactory(), IDBKeyRange },
  });
  try {
    if (stored) {
      const [songs, outbox] = await Promise.all([stored.db.songs.toArray(), stored.db.outbox.toArray()]);
      await account.db.transaction('rw', account.db.songs, account.db.outbox, async () => {
        await account.db.songs.bulkPut(songs);
        await account.db.outbox.bulkPut(outbox);
      });
    }
  } catch {
    // Unreadable as well: the service's copy is all there is.
  }
  // Its own cursor: the stored database's must not move past what that one holds.
  let cursor: string | null = null;
  return { ...account, songCursorStorage: { load: () => cursor, save: (text) => void (cursor = text) } };
}

export function openSyncAccount(accountId: string, options: OpenSyncAccountOptions = {}): SyncAccount {
  // The lock keeps the first database's name: it stands for the account, whichever database is in use.
  const name = accountDatabaseName(accountId);
  const db = new SyncDatabase(syncDatabaseName(accountId), options.dexieOptions);

  let reported = false;
  db.on('versionchange', (event: IDBVersionChangeEvent) => {
    // Another connection wants to upgrade or delete the database: step aside at once and say so once.
    db.close({ disableAutoOpen: true });
    if (!reported) {
      reported = true;
      options.onClosedElsewhere?.(event.newVersion === null ? 'deleted' : 'upgraded');
    }
    return false;
  });

  const lock = holdSharedLock(options.locks === undefined ? webLocks() : options.locks, name);
  const cursorName = songSyncCursorKey(accountId);
  let closing: Promise<void> | null = null;

  return {
    accountId,
    db,
    stores: { songStore: createSongStore(db), outboxStore: createOutboxStore(db) },
    songCursorStorage: {
      load: () => readLocal(cursorName),
      save: (text) => writeLocal(cursorName, text),
    },
    engines: createEngineRegistry(),
    lockAcquired: lock.acquired,
    close() {
      if (!closing) {
        db.close({ disableAutoOpen: true });
        closing = lock.release();
      }
      return closing;
    },
  };
}
