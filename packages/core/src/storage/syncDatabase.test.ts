import { describe, expect, test, vi } from 'vitest';

import { openSyncAccount, type LockManagerLike } from './openSyncAccount';
import { createOutboxStore } from './outboxStore';
import { createSongStore } from './songStore';
import { hasUnsyncedChanges, SyncDatabase, type OutboxEntry, type Song } from './syncDatabase';
import { freshIndexedDb } from './testing';

const NOW = Date.parse('2026-12-01T10:00:00.000Z');

function song(id: string, over: Partial<Song> = {}): Song {
  return {
    id,
    title: `Title ${id}`,
    lyrics: 'la la',
    createdAt: '2026-11-01T00:00:00.000Z',
    updatedAt: '2026-11-01T00:00:00.000Z',
    deletedAt: null,
    ...over,
  };
}

function entry(seq: number, entityId: string): OutboxEntry {
  return {
    seq,
    entityType: 'song',
    entityId,
    op: 'update',
    payload: song(entityId),
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: '2026-12-01T10:00:00.000Z',
  };
}

function setup() {
  const db = new SyncDatabase('versari-sync:acc', freshIndexedDb());
  return { db, songs: createSongStore(db, () => NOW), outbox: createOutboxStore(db) };
}

describe('song store', () => {
  test('get returns soft-deleted rows, list leaves them out, neither shows the dirty flag', async () => {
    const { songs } = setup();
    await songs.put(song('b'), 'local');
    await songs.put(song('a', { deletedAt: '2026-11-02T00:00:00.000Z' }), 'sync');
    expect(await songs.get('a')).toEqual(song('a', { deletedAt: '2026-11-02T00:00:00.000Z' }));
    expect(await songs.list()).toEqual([song('b')]);
    expect(await songs.listDirty()).toEqual([song('b')]);
  });

  test('a sync write makes a dirty row clean; markSynced keeps the content', async () => {
    const { db, songs } = setup();
    await songs.put(song('a', { _dirty: 1 } as Partial<Song>), 'sync');
    expect((await db.songs.get('a'))?._dirty).toBe(0);
    await songs.put(song('a', { lyrics: 'mine' }), 'local');
    await songs.markSynced('a', '2026-12-01T09:00:00.000Z');
    expect(await db.songs.get('a')).toMatchObject({
      lyrics: 'mine',
      updatedAt: '2026-12-01T09:00:00.000Z',
      _dirty: 0,
    });
    await songs.markSynced('missing', '2026-12-01T09:00:00.000Z');
    expect(await db.songs.get('missing')).toBeUndefined();
  });

  test('softDelete stamps one time on a known row and writes nothing for an unknown id', async () => {
    const { db, songs } = setup();
    await songs.put(song('a'), 'sync');
    await songs.softDelete('a', 'local');
    await songs.softDelete('nope', 'local');
    const iso = new Date(NOW).toISOString();
    expect(await db.songs.get('a')).toMatchObject({ deletedAt: iso, updatedAt: iso, _dirty: 1 });
    expect(await db.songs.count()).toBe(1);
  });

  test('a snapshot never overwrites or tombstones a dirty row, and counts what it skipped', async () => {
    const { db, songs } = setup();
    await songs.put(song('dirty', { lyrics: 'local edit' }), 'local');
    await songs.put(song('clean'), 'sync');
    await songs.put(song('dirty2'), 'local');
    const { skipped } = await songs.applyServerSnapshot(
      [song('dirty', { lyrics: 'server' }), song('new')],
      ['clean', 'dirty2', 'unknown'],
    );
    expect(skipped).toBe(2);
    expect((await db.songs.get('dirty'))?.lyrics).toBe('local edit');
    expect(await db.songs.get('new')).toMatchObject({ _dirty: 0 });
    // A tombstoned clean row keeps its updatedAt; only deletedAt and the flag change.
    expect(await db.songs.get('clean')).toMatchObject({
      deletedAt: new Date(NOW).toISOString(),
      updatedAt: '2026-11-01T00:00:00.000Z',
      _dirty: 0,
    });
    expect(await db.songs.get('unknown')).toBeUndefined();
  });
});

describe('outbox store', () => {
  test('lists by seq and replaceAll leaves exactly the given entries', async () => {
    const { outbox } = setup();
    await outbox.replaceAll([entry(3, 'c'), entry(1, 'a'), entry(2, 'b')]);
    expect((await outbox.list()).map((e) => e.seq)).toEqual([1, 2, 3]);
    await outbox.replaceAll([entry(2, 'b'), { ...entry(4, 'd'), op: 'delete', payload: null }]);
    expect(await outbox.list()).toEqual([entry(2, 'b'), { ...entry(4, 'd'), op: 'delete', payload: null }]);
    await outbox.remove(2);
    expect((await outbox.list()).map((e) => e.seq)).toEqual([4]);
  });
});

describe('hasUnsyncedChanges', () => {
  test.each([
    { name: 'empty database', dirtySong: false, queued: false, closed: false, expected: false },
    { name: 'a dirty song, empty outbox', dirtySong: true, queued: false, closed: false, expected: true },
    { name: 'a queued entry only', dirtySong: false, queued: true, closed: false, expected: true },
    { name: 'a closed database', dirtySong: false, queued: false, closed: true, expected: true },
  ])('$name -> $expected', async ({ dirtySong, queued, closed, expected }) => {
    const { db, songs, outbox } = setup();
    await songs.put(song('a'), dirtySong ? 'local' : 'sync');
    if (queued) await outbox.replaceAll([entry(1, 'a')]);
    if (closed) db.close({ disableAutoOpen: true });
    expect(await hasUnsyncedChanges(db)).toBe(expected);
  });
});

describe('openSyncAccount', () => {
  function fakeLocks() {
    const released: string[] = [];
    const locks: LockManagerLike = {
      request: (name, _options, callback) =>
        callback({ name }).then((value) => {
          released.push(name);
          return value;
        }),
    };
    return { locks, released };
  }

  test('holds the shared lock until close, and close is idempotent', async () => {
    const { locks, released } = fakeLocks();
    const account = openSyncAccount('acc', { dexieOptions: freshIndexedDb(), locks });
    await account.lockAcquired;
    expect(released).toEqual([]);
    const first = account.close();
    expect(account.close()).toBe(first);
    await first;
    expect(released).toEqual(['versari-sync:acc']);
    await expect(account.stores.songStore.list()).rejects.toThrow();
  });

  test('a refused lock request still opens the account', async () => {
    const locks: LockManagerLike = { request: () => Promise.reject(new Error('no')) };
    const account = openSyncAccount('acc', { dexieOptions: freshIndexedDb(), locks });
    await account.lockAcquired;
    await account.stores.songStore.put(song('a'), 'local');
    expect(await account.stores.songStore.list()).toHaveLength(1);
    await account.close();
  });

  test('a deletion elsewhere closes the connection and is reported once', async () => {
    const dexieOptions = freshIndexedDb();
    const onClosedElsewhere = vi.fn();
    const account = openSyncAccount('acc', { dexieOptions, locks: null, onClosedElsewhere });
    await account.stores.songStore.put(song('a'), 'local');
    await new SyncDatabase('versari-sync:acc', dexieOptions).delete();
    expect(onClosedElsewhere).toHaveBeenCalledTimes(1);
    expect(onClosedElsewhere).toHaveBeenCalledWith('deleted');
    await expect(account.stores.songStore.list()).rejects.toThrow();
  });

  test('the engine registry only removes the engine it was given', () => {
    const account = openSyncAccount('acc', { dexieOptions: freshIndexedDb(), locks: null });
    const engine = { flushNow: async () => null };
    account.engines.set('song', engine);
    expect(account.engines.delete('song', { flushNow: async () => null })).toBe(false);
    expect(account.engines.all()).toEqual([engine]);
    expect(account.engines.delete('song', engine)).toBe(true);
    expect(account.engines.all()).toEqual([]);
  });

  test('the cursor is kept under the account-scoped name', () => {
    const store = new Map<string, string>();
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    });
    const account = openSyncAccount('acc', { dexieOptions: freshIndexedDb(), locks: null });
    expect(account.songCursorStorage.load()).toBeNull();
    account.songCursorStorage.save('v1.7');
    expect(store.get('versari_song_sync_cursor:acc')).toBe('v1.7');
    expect(account.songCursorStorage.load()).toBe('v1.7');
    vi.unstubAllGlobals();
  });
});
