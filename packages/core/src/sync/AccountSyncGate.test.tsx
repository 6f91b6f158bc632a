// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import Dexie, { type DexieOptions } from 'dexie';
import { act, useLayoutEffect } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { listRecordingsForSong, putRecording, setRecordingsDatabaseFactory } from '../audio/recordings';
import { getPreferencesBinding } from '../prefs';
import {
  MIGRATION_LOCK,
  accountDatabaseName,
  goalsStatsKey,
  lastAutoBackupAtKey,
  lastSongIdKey,
  oauthTokenKey,
  preferencesKey,
  songSyncCursorKey,
} from '../storage/accountScope';
import { START_DISK_FULL } from '../storage/diskFull';
import { freshIndexedDb, fullDisk } from '../storage/testing';
import { setNotificationHandler } from '../shell/toasts/notify';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { useAccountSync } from './AccountSyncProvider';
import { ErrorBoundary } from '../shell/dialogs';
import { AccountSyncGate, DatabaseClosedBoundary, useAccountSignOut } from './AccountSyncGate';
import type { AdoptionClient } from './adoption';
import { MemoryLockManager } from './memoryLocks';
import { accountPreparations, type PreparationOptions } from './preparation';
import { databaseExists, QuarantineDatabase } from './quarantine-db';
import { setSignOutSaveHandler, type SignOutController } from './sign-out';

let service: TestService;
let alice: TestUser;
let bob: TestUser;
let idb: DexieOptions;
let locks: MemoryLockManager;
let view: Rendered | null = null;

beforeAll(async () => {
  service = await startTestService();
  alice = await service.createUser();
  bob = await service.createUser();
});
afterAll(() => service.stop());
beforeEach(() => {
  idb = freshIndexedDb();
  locks = new MemoryLockManager();
  setRecordingsDatabaseFactory(idb.indexedDB as IDBFactory);
  vi.stubGlobal('IDBKeyRange', idb.IDBKeyRange);
  localStorage.clear();
  sessionStorage.clear();
  accountPreparations.clear();
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const text = () => view?.container.textContent ?? '';
async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 200 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: ${text()})`);
}

/** Lets the gate render while a sign-out waits for its phase to be shown. */
async function settle(work: Promise<unknown>) {
  let done = false;
  void work.finally(() => (done = true));
  await until(() => done, 'the sign-out to finish');
}

let signOut: SignOutController | null = null;
function Child() {
  const account = useAccountSync();
  const controller = useAccountSignOut();
  useLayoutEffect(() => {
    signOut = controller;
  });
  return <p>ready:{account.accountId}</p>;
}

function mount(user: TestUser, options: { client?: AdoptionClient; prep?: PreparationOptions } = {}) {
  const onSignedOut = vi.fn();
  view = render(
    <AccountSyncGate
      accountId={alice.id}
      onSignedOut={onSignedOut}
      client={options.client ?? (service.client({ token: user.token }) as unknown as AdoptionClient)}
      preparationOptions={options.prep ?? { dexie: idb, locks }}
    >
      <Child />
    </AccountSyncGate>,
  );
  return onSignedOut;
}

async function mountReady() {
  const onSignedOut = mount(alice);
  await until(() => text() === `ready:${alice.id}`, 'ready');
  const account = accountPreparations.get(alice.id)!;
  return { onSignedOut, account: (await account.prepared).account };
}

const dbExists = () => databaseExists(accountDatabaseName(alice.id), idb);

describe('sign-out', () => {
  test('nothing unsynchronised, only window: tokens, cursor, database and recordings go; one report', async () => {
    const { onSignedOut, account } = await mountReady();
    await account.db.songs.put({
      id: 's1',
      title: 'T',
      lyrics: '',
      createdAt: 'c',
      updatedAt: 'u',
      deletedAt: null,
      _dirty: 0,
    });
    await putRecording({
      id: 'r1',
      songId: 's1',
      label: 'l',
      blob: new Blob(['x']),
      duration: 1,
      createdAt: 'c',
    });
    localStorage.setItem(oauthTokenKey('dropbox', alice.id), 'token');
    localStorage.setItem(songSyncCursorKey(alice.id), 'cursor');
    const prefs = getPreferencesBinding();
    expect(prefs.accountId).toBe(alice.id);
    prefs.store.updateSection('recording', { keepRecordingsAfterSession: false }, 'local');
    await settle(Promise.all([signOut!.signOut(), signOut!.signOut()]));
    expect(onSignedOut).toHaveBeenCalledTimes(1);
    expect(await dbExists()).toBe(false);
    expect(localStorage.getItem(oauthTokenKey('dropbox', alice.id))).toBeNull();
    expect(localStorage.getItem(songSyncCursorKey(alice.id))).toBeNull();
    expect(await listRecordingsForSong('s1')).toEqual([]);
  });

  test('an entry left in the outbox keeps the database and its cursor', async () => {
    const { onSignedOut, account } = await mountReady();
    await account.db.outbox.put({
      seq: 1,
      entityType: 'song',
      entityId: 's1',
      op: 'delete',
      payload: null,
      baseUpdatedAt: null,
      attempts: 0,
      createdAt: new Date().toISOString(),
    });
    localStorage.setItem(songSyncCursorKey(alice.id), 'cursor');
    await settle(signOut!.signOut());
    expect(onSignedOut).toHaveBeenCalledTimes(1);
    expect(await dbExists()).toBe(true);
    expect(localStorage.getItem(songSyncCursorKey(alice.id))).toBe('cursor');
  });

  test('a session end saves the editor through the registered handler first; unsynchronised, the data stays', async () => {
    const { onSignedOut, account } = await mountReady();
    setSignOutSaveHandler(() =>
      account.db.outbox.put({
        seq: 1,
        entityType: 'song',
        entityId: 's1',
        op: 'delete',
        payload: null,
        baseUpdatedAt: null,
        attempts: 0,
        createdAt: new Date().toISOString(),
      }),
    );
    try {
      await settle(signOut!.signOut({ sessionEnded: true }));
    } finally {
      setSignOutSaveHandler(null);
    }
    expect(onSignedOut).toHaveBeenCalledTimes(1);
    expect(await dbExists()).toBe(true);
  });

  test('another window has the account open: the database stays', async () => {
    const { onSignedOut } = await mountReady();
    let releaseOther!: () => void;
    void locks.request(
      accountDatabaseName(alice.id),
      { mode: 'shared' },
      () => new Promise<void>((r) => (releaseOther = r)),
    );
    await settle(signOut!.signOut());
    expect(onSignedOut).toHaveBeenCalledTimes(1);
    expect(await dbExists()).toBe(true);
    releaseOther();
  });

  test('a wipe during a flush deletes everything of the account, nothing of another', async () => {
    const { onSignedOut, account } = await mountReady();
    let finishFlush!: () => void;
    account.engines.set('song', { flushNow: () => new Promise<void>((r) => (finishFlush = r)) });
    await account.db.outbox.put({
      seq: 1,
      entityType: 'song',
      entityId: 's1',
      op: 'delete',
      payload: null,
      baseUpdatedAt: null,
      attempts: 0,
      createdAt: new Date().toISOString(),
    });
    for (const key of [lastSongIdKey, goalsStatsKey, preferencesKey, lastAutoBackupAtKey]) {
      localStorage.setItem(key(alice.id), 'x');
      localStorage.setItem(key(bob.id), 'x');
    }
    sessionStorage.setItem(`versari.emailVerifyBanner.dismissed:${alice.id}`, '1');
    const signingOut = signOut!.signOut();
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    const wiping = signOut!.wipeAndSignOut();
    finishFlush();
    await settle(Promise.all([signingOut, wiping]));
    expect(text()).toBe('Signing out…');
    expect(onSignedOut).toHaveBeenCalledTimes(1);
    expect(await dbExists()).toBe(false);
    for (const key of [lastSongIdKey, goalsStatsKey, preferencesKey, lastAutoBackupAtKey]) {
      expect(localStorage.getItem(key(alice.id))).toBeNull();
      expect(localStorage.getItem(key(bob.id))).toBe('x');
    }
    expect(sessionStorage.length).toBe(0);
  });
});

describe('gate', () => {
  test('a stuck migration lock: the application opens once the wait runs out', async () => {
    void locks.request(MIGRATION_LOCK, { mode: 'exclusive' }, () => new Promise(() => {}));
    mount(alice, { prep: { dexie: idb, locks, migrationLockTimeoutMs: 50 } });
    expect(text()).toBe('Loading…');
    await until(() => text() === `ready:${alice.id}`, 'ready');
  });

  test('a start on a full disk: the application opens in memory and says once that the disk is full', async () => {
    const told: string[] = [];
    const stop = setNotificationHandler((_kind, message) => void told.push(message));
    const disk = fullDisk(idb);
    disk.fill('transaction abort', { opens: true });
    mount(alice, { prep: { dexie: disk.dexie, locks } });
    await until(() => text() === `ready:${alice.id}` && told.length > 0, 'ready and told');
    expect(told).toEqual([START_DISK_FULL]);
    const { account } = await accountPreparations.get(alice.id)!.prepared;
    await account.db.songs.put({ id: 'song_in-memory' } as never);
    expect(await account.db.songs.count()).toBe(1);
    stop();
  });

  test('a preparation past 15 s shows "Still loading" with "Reload"', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    void locks.request(MIGRATION_LOCK, { mode: 'exclusive' }, () => new Promise(() => {}));
    mount(alice, { prep: { dexie: idb, locks, migrationLockTimeoutMs: 60_000 } });
    act(() => vi.advanceTimersByTime(15_000));
    expect(text()).toBe('Still loadingThis is taking longer than usual.Reload');
  });

  test('the signing-out screen never turns into the slow notice, however long it stays', async () => {
    await mountReady();
    // Only the gate's timers are driven by hand; the databases keep their own scheduling.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    void signOut!.signOut({ sessionEnded: true });
    for (let i = 0; i < 500 && text() !== 'Signing out…'; i += 1)
      await act(() => new Promise((resolve) => setImmediate(resolve)));
    expect(text()).toBe('Signing out…');
    act(() => vi.advanceTimersByTime(60_000));
    expect(text()).toBe('Signing out…');
  });

  test('a session of another account: the notice, no preferences bound, the database closed', async () => {
    // A waiting quarantined change makes the preparation ask the service whose session this is.
    const quarantine = new QuarantineDatabase(idb);
    await quarantine.records.put({
      key: 'legacy:song:x:row',
      source: 'legacy-unscoped',
      entityType: 'song',
      entityId: 'x',
      entry: null,
      row: null,
      quarantinedAt: new Date().toISOString(),
    });
    quarantine.close();
    const onSignedOut = mount(bob);
    await until(() => text().startsWith('Sign in again'), 'notice');
    expect(getPreferencesBinding().accountId).not.toBe(alice.id);
    await act(async () => view!.container.querySelector('button')!.click());
    expect(onSignedOut).toHaveBeenCalledTimes(1);
  });

  test('the account database deleted by another window: "Local data cleared"', async () => {
    const { account } = await mountReady();
    await account.db.open();
    await act(() => new Dexie(accountDatabaseName(alice.id), idb).delete());
    await until(() => text().startsWith('Local data cleared'), 'notice');
    expect(document.activeElement?.textContent).toBe('Reload');
  });
});

describe('DatabaseClosedBoundary', () => {
  test('a closed database becomes a report and an empty render; any other error goes on up', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const onClosed = vi.fn();
    function Broken({ name }: { name: string }): never {
      const error = new Error('closed');
      error.name = name;
      throw error;
    }
    view = render(
      <DatabaseClosedBoundary onDatabaseClosed={onClosed}>
        <Broken name="DatabaseClosedError" />
      </DatabaseClosedBoundary>,
    );
    expect(onClosed).toHaveBeenCalledTimes(1);
    expect(text()).toBe('');
    view.unmount();
    view = render(
      <ErrorBoundary>
        <DatabaseClosedBoundary onDatabaseClosed={onClosed}>
          <Broken name="TypeError" />
        </DatabaseClosedBoundary>
      </ErrorBoundary>,
    );
    expect(text()).toContain('Something went wrong');
    expect(onClosed).toHaveBeenCalledTimes(1);
  });
});
