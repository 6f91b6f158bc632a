// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import Dexie, { type DexieOptions } from 'dexie';
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import {
  MIGRATION_LOCK,
  accountDatabaseName,
  oauthTokenKey,
  songSyncCursorKey,
} from '../storage/accountScope';
import { isDamagedDatabaseError, setAsideSyncDatabase, syncDatabaseName } from '../storage/openSyncAccount';
import { SyncDatabase } from '../storage/syncDatabase';
import { freshIndexedDb, fullDisk } from '../storage/testing';
import type { AdoptionClient } from './adoption';
import { MemoryLockManager } from './memoryLocks';
import {
  LOCK_WAIT_TIMED_OUT,
  accountPreparations,
  getAccountPreparation,
  prepareAccount,
  withMigrationLock,
} from './preparation';
import { databaseExists } from './quarantine-db';
import { setUpSongSync } from './useSongSync';

let service: TestService;
let alice: TestUser;
let idb: DexieOptions;
let locks: MemoryLockManager;

beforeAll(async () => {
  service = await startTestService();
  alice = await service.createUser();
});
afterAll(() => service.stop());
beforeEach(() => {
  idb = freshIndexedDb();
  locks = new MemoryLockManager();
  localStorage.clear();
  accountPreparations.clear();
});

/** The service client, counting the session queries it sends. */
function countingClient(user: TestUser) {
  const real = service.client({ token: user.token });
  const counts = { sessionInfo: 0 };
  const client: AdoptionClient = {
    sync: {
      sessionInfo: {
        query: () => {
          counts.sessionInfo += 1;
          return real.sync.sessionInfo.query();
        },
      },
      classifyIds: { mutate: (input) => real.sync.classifyIds.mutate(input) },
    },
  };
  return { client, counts };
}

async function seedLegacyOutbox() {
  const legacy = new Dexie('versari-sync', idb);
  legacy.version(1).stores({ songs: 'id, _dirty', outbox: 'seq' });
  await legacy.table('outbox').put({
    seq: 1,
    entityType: 'song',
    entityId: 'old',
    op: 'update',
    payload: { id: 'old' },
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: '2020-01-01T00:00:00.000Z',
  });
  legacy.close();
}

describe('withMigrationLock', () => {
  test('runs under the lock, unlocked without Web Locks or when refused, passes on the work’s error', async () => {
    expect(await withMigrationLock(async () => locks.isHeld(MIGRATION_LOCK), { locks })).toBe(true);
    expect(await withMigrationLock(async () => 'free', { locks: null })).toBe('free');
    const refusing = { request: () => Promise.reject(new Error('refused')) };
    expect(await withMigrationLock(async () => 'unlocked', { locks: refusing })).toBe('unlocked');
    await expect(
      withMigrationLock(() => Promise.reject(new Error('work failed')), { locks }),
    ).rejects.toThrow('work failed');
  });

  test('a lock held by a hung window: the wait runs out and the work is skipped', async () => {
    void locks.request(MIGRATION_LOCK, { mode: 'exclusive' }, () => new Promise(() => {}));
    let ran = false;
    const result = await withMigrationLock(
      async () => {
        ran = true;
      },
      { locks, migrationLockTimeoutMs: 30 },
    );
    expect(result).toBe(LOCK_WAIT_TIMED_OUT);
    expect(ran).toBe(false);
  });
});

describe('prepareAccount', () => {
  test('migrates, prunes unscoped tokens and opens the account', async () => {
    await seedLegacyOutbox();
    localStorage.setItem('vr_oauth_dropbox', 'legacy token');
    localStorage.setItem(oauthTokenKey('dropbox', alice.id), 'own token');
    const { client } = countingClient(alice);
    const { account, sessionChanged } = await prepareAccount(alice.id, client, 4000, () => {}, {
      dexie: idb,
      locks,
    });
    expect(sessionChanged).toBe(false);
    expect(await databaseExists('versari-sync', idb)).toBe(false);
    expect(localStorage.getItem('vr_oauth_dropbox')).toBeNull();
    expect(localStorage.getItem(oauthTokenKey('dropbox', alice.id))).toBe('own token');
    expect(account.accountId).toBe(alice.id);
    await account.close();
  });

  test('a stuck migration lock: the account opens anyway and the legacy data waits', async () => {
    await seedLegacyOutbox();
    void locks.request(MIGRATION_LOCK, { mode: 'exclusive' }, () => new Promise(() => {}));
    const { client } = countingClient(alice);
    const { account } = await prepareAccount(alice.id, client, 4000, () => {}, {
      dexie: idb,
      locks,
      migrationLockTimeoutMs: 30,
    });
    expect(await databaseExists('versari-sync', idb)).toBe(true);
    await account.close();
  });

  test('no answer from the service within the budget: the account opens', async () => {
    const hung: AdoptionClient = {
      sync: {
        sessionInfo: { query: () => new Promise(() => {}) },
        classifyIds: { mutate: () => new Promise(() => {}) },
      },
    };
    const { account } = await prepareAccount(alice.id, hung, 20, () => {}, { dexie: idb, locks: null });
    expect(account.accountId).toBe(alice.id);
    await account.close();
  });

  test('an empty account id rejects', async () => {
    const { client } = countingClient(alice);
    await expect(prepareAccount('', client, 4000, () => {}, { dexie: idb, locks })).rejects.toThrow(
      TypeError,
    );
  });
});

/** The page's IndexedDB, with the database `damaged` failing to open as a damaged file does in the web view. */
function withDamaged(options: DexieOptions, damaged: string): DexieOptions {
  const real = options.indexedDB as IDBFactory;
  const indexedDB = new Proxy(real, {
    get(target, property) {
      if (property === 'open') {
        return (name: string, version?: number) => {
          if (name !== damaged) return target.open(name, version);
          const request = {
            error: new DOMException('Unable to open database file on disk', 'UnknownError'),
            result: undefined,
            readyState: 'done',
            onerror: null as ((event: unknown) => void) | null,
          };
          setTimeout(() =>
            request.onerror?.({ type: 'error', target: request, preventDefault() {}, stopPropagation() {} }),
          );
          return request;
        };
      }
      const value: unknown = Reflect.get(target, property, target);
      return typeof value === 'function' ? (value as (...args: unknown[]) => unknown).bind(target) : value;
    },
  });
  return { ...options, indexedDB };
}

describe('a damaged account database', () => {
  test('is set aside and a new one opened, once; the pull starts again; a later start opens the new one', async () => {
    const first = accountDatabaseName(alice.id);
    localStorage.setItem(songSyncCursorKey(alice.id), 'v1.7');
    const damaged = withDamaged(idb, first);
    const { client } = countingClient(alice);
    const prepared = await prepareAccount(alice.id, client, 4000, () => {}, { dexie: damaged, locks });
    expect(prepared.rebuilt).toBe(true);
    expect(prepared.account.db.name).toBe(`versari-sync-2:${alice.id}`);
    expect(localStorage.getItem(songSyncCursorKey(alice.id))).toBeNull();
    await prepared.account.db.songs.put({ id: 'song-1' } as never);
    await prepared.account.close();

    const again = await prepareAccount(alice.id, client, 4000, () => {}, { dexie: damaged, locks });
    expect(again.rebuilt).toBeUndefined();
    expect(await again.account.db.songs.get('song-1')).toBeDefined();
    await again.account.close();
  });

  test('a window that finds it set aside already opens the one the other named', () => {
    const first = accountDatabaseName(alice.id);
    setAsideSyncDatabase(alice.id, first);
    setAsideSyncDatabase(alice.id, first);
    expect(syncDatabaseName(alice.id)).toBe(`versari-sync-2:${alice.id}`);
    // Another account's name, or a damaged value, leaves the first database in use.
    localStorage.setItem(`versari_sync_database:${alice.id}`, `versari-sync-9:someone-else`);
    expect(syncDatabaseName(alice.id)).toBe(first);
  });

  test.each([
    { error: new DOMException('Unable to open database file on disk', 'UnknownError'), damaged: true },
    {
      error: Object.assign(new Error('open failed'), {
        name: 'OpenFailedError',
        inner: new DOMException('x', 'UnknownError'),
      }),
      damaged: true,
    },
    {
      error: Object.assign(new Error('open failed'), {
        name: 'OpenFailedError',
        inner: new DOMException('x', 'VersionError'),
      }),
      damaged: false,
    },
    { error: new DOMException('x', 'QuotaExceededError'), damaged: false },
    { error: null, damaged: false },
  ])('$error.name (inner $error.inner.name) counts as damaged: $damaged', ({ error, damaged }) => {
    expect(isDamagedDatabaseError(error)).toBe(damaged);
  });
});

describe('a start on a full disk', () => {
  test.each([
    { refused: 'writes', listed: ['Kept', 'On the service'] },
    // A database to be made or upgraded cannot even be opened: the service's copy is all there is.
    { refused: 'opens and writes', listed: ['On the service'] },
  ])(
    '$refused refused: the account runs in memory, fills from the service and sends what waits',
    async ({ refused, listed }) => {
      const user = await service.createUser();
      const api = service.client({ token: user.token });
      await api.song.create.mutate({ id: `song_on-service-${user.id}`, title: 'On the service', lyrics: '' });
      const disk = fullDisk(idb);
      // An earlier run's database, with a new song still to send.
      const earlier = new SyncDatabase(syncDatabaseName(user.id), disk.dexie);
      const at = new Date().toISOString();
      const kept = {
        id: 'song_kept',
        title: 'Kept',
        lyrics: '',
        createdAt: at,
        updatedAt: at,
        deletedAt: null,
      };
      await earlier.songs.put({ ...kept, _dirty: 1, _unacknowledged: 1 });
      await earlier.outbox.put({
        seq: 1,
        entityType: 'song',
        entityId: kept.id,
        op: 'create',
        payload: kept,
        baseUpdatedAt: null,
        attempts: 0,
        createdAt: at,
        changeId: `change_kept-${user.id}`,
      });
      earlier.close();
      disk.fill('transaction abort', { opens: refused === 'opens and writes' });

      const prepared = await prepareAccount(user.id, countingClient(user).client, 4000, () => {}, {
        dexie: disk.dexie,
        locks,
      });
      expect(prepared.diskFull).toBe(true);
      const sync = setUpSongSync(prepared.account, {
        procedures: {
          create: (input) => api.song.create.mutate(input),
          update: (input) => api.song.update.mutate(input),
          delete: (input) => api.song.delete.mutate(input),
          listChangedSince: (input) => api.song.listChangedSince.query(input),
        },
        invalidate: () => {},
        versionPreferences: () => null,
      });
      await vi.waitFor(async () =>
        expect((await prepared.account.stores.songStore.list()).map((song) => song.title).sort()).toEqual(
          listed,
        ),
      );
      await sync.engine.flushNow();
      expect((await api.song.list.query()).map((song) => song.title).sort()).toEqual(listed);
      sync.close();
      await prepared.account.close();
    },
  );
});

describe('AccountPreparation', () => {
  test('two gates share one preparation and one session query; a late release keeps it, a later one closes it', async () => {
    await seedLegacyOutbox();
    // A quarantined change makes the adoption ask the service.
    const { client, counts } = countingClient(alice);
    const first = getAccountPreparation(alice.id, client, { dexie: idb, locks });
    const second = getAccountPreparation(alice.id, client, { dexie: idb, locks });
    expect(second).toBe(first);
    first.retain(() => {});
    await first.prepared;
    expect(counts.sessionInfo).toBe(1);

    // Unmount and mount again within one turn: the same preparation stays open.
    first.release();
    first.retain(() => {});
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(first.isClosed()).toBe(false);
    expect(getAccountPreparation(alice.id, client, { dexie: idb, locks })).toBe(first);

    first.release();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(first.isClosed()).toBe(true);
    expect(getAccountPreparation(alice.id, client, { dexie: idb, locks })).not.toBe(first);
    await accountPreparations.get(alice.id)?.close();
  });

  test('a closed-elsewhere reason reaches current listeners once and late listeners at once', async () => {
    const { client } = countingClient(alice);
    const preparation = getAccountPreparation(alice.id, client, { dexie: idb, locks: null });
    const heard: string[] = [];
    preparation.retain((reason) => heard.push(`early:${reason}`));
    const { account } = await preparation.prepared;
    await account.db.open();
    await new Dexie(`versari-sync:${alice.id}`, idb).delete();
    await expect.poll(() => heard).toEqual(['early:deleted']);
    preparation.reportClosedElsewhere('upgraded');
    preparation.retain((reason) => heard.push(`late:${reason}`));
    expect(heard).toEqual(['early:deleted', 'late:deleted']);
    await preparation.close();
  });
});
