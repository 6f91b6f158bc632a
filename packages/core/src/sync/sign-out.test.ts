// @vitest-environment happy-dom
import { beforeEach, expect, test } from 'vitest';

import { accountDatabaseName, lastSongIdKey, songSyncCursorKey } from '../storage/accountScope';
import { openSyncAccount } from '../storage/openSyncAccount';
import { freshIndexedDb } from '../storage/testing';
import { MemoryLockManager } from './memoryLocks';
import { databaseExists } from './quarantine-db';
import { deleteAccountDatabase } from './sign-out';

beforeEach(() => localStorage.clear());

function openRaw(factory: IDBFactory, name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(name);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

test('a deletion blocked past its budget fails and lets go of the exclusive lock at once', async () => {
  const idb = freshIndexedDb();
  const locks = new MemoryLockManager();
  const name = accountDatabaseName('a1');
  const account = openSyncAccount('a1', { dexieOptions: idb, locks });
  await account.db.open();
  // A connection that never steps aside, as a stuck window would hold it.
  const holder = await openRaw(idb.indexedDB as IDBFactory, name);
  localStorage.setItem(songSyncCursorKey('a1'), 'cursor');
  expect(await deleteAccountDatabase(account, { unconditional: true, timeoutMs: 30, locks })).toBe('failed');
  expect(locks.isHeld(name)).toBe(false);
  // The cursor is gone, so the next sign-in pulls everything again.
  expect(localStorage.getItem(songSyncCursorKey('a1'))).toBeNull();
  holder.close();
});

test.each([
  ['no Web Locks, conditional', null, false, 'in-use', true],
  ['no Web Locks, unconditional', null, true, 'deleted', false],
  ['free lock, conditional', 'locks', false, 'deleted', false],
] as const)('%s: %s', async (_name, withLocks, unconditional, result, kept) => {
  const idb = freshIndexedDb();
  const locks = withLocks ? new MemoryLockManager() : null;
  const account = openSyncAccount('a1', { dexieOptions: idb, locks });
  await account.db.open();
  localStorage.setItem(lastSongIdKey('a1'), 'song');
  expect(await deleteAccountDatabase(account, { unconditional, locks })).toBe(result);
  expect(await databaseExists(accountDatabaseName('a1'), idb)).toBe(kept);
  expect(localStorage.getItem(lastSongIdKey('a1')) !== null).toBe(!unconditional);
});
