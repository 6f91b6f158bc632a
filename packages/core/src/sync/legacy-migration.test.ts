// @vitest-environment happy-dom
import Dexie, { type DexieOptions } from 'dexie';
import { beforeEach, describe, expect, test } from 'vitest';

import { LAST_SONG_ID_KEY, SONG_SYNC_CURSOR_KEY, lastSongIdKey } from '../storage/accountScope';
import type { OutboxEntry, SongRow } from '../storage/syncDatabase';
import { freshIndexedDb } from '../storage/testing';
import { adoptLegacyLastSongId, migrateLegacyDatabase, readLastSongId } from './legacy-migration';
import { QuarantineDatabase, databaseExists, type QuarantineRecord } from './quarantine-db';

let idb: DexieOptions;
beforeEach(() => {
  idb = freshIndexedDb();
  localStorage.clear();
});

const T0 = '2026-12-01T10:00:00.000Z';
function row(id: unknown, over: Partial<SongRow> = {}): SongRow {
  return {
    id: id as string,
    title: 'Song',
    lyrics: '',
    createdAt: T0,
    updatedAt: T0,
    deletedAt: null,
    _dirty: 1,
    ...over,
  };
}
function entry(seq: number, entityId: unknown, over: Partial<OutboxEntry> = {}): OutboxEntry {
  return {
    seq,
    entityType: 'song',
    entityId: entityId as string,
    op: 'update',
    payload: null,
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: T0,
    ...over,
  };
}

async function seedLegacy(
  content: { songs?: SongRow[]; outbox?: OutboxEntry[] },
  stores: Record<string, string> = { songs: 'id, _dirty', outbox: 'seq' },
  version = 1,
) {
  const db = new Dexie('versari-sync', idb);
  db.version(version).stores(stores);
  await db.open();
  if (content.songs) await db.table('songs').bulkPut(content.songs);
  if (content.outbox) await db.table('outbox').bulkPut(content.outbox);
  db.close();
}

/** A connection without a version-change handler, like a window of an earlier version. */
function openRaw(name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = (idb.indexedDB as IDBFactory).open(name);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function put(db: IDBDatabase, value: OutboxEntry): Promise<void> {
  return new Promise((resolve, reject) => {
    const tx = db.transaction('outbox', 'readwrite');
    tx.objectStore('outbox').put(value);
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
}

function getAll(db: IDBDatabase, store: string): Promise<unknown[]> {
  return new Promise((resolve, reject) => {
    const request = db.transaction(store).objectStore(store).getAll();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function quarantined(): Promise<QuarantineRecord[]> {
  const db = new QuarantineDatabase(idb);
  try {
    return await db.records.toArray();
  } finally {
    db.close();
  }
}

describe('migrateLegacyDatabase', () => {
  test('no legacy database: absent, and no quarantine is made', async () => {
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('absent');
    expect(await databaseExists('versari-sync-quarantine', idb)).toBe(false);
  });

  test('empty tables: deleted without records', async () => {
    await seedLegacy({ songs: [row('clean', { _dirty: 0 })] });
    localStorage.setItem(SONG_SYNC_CURSOR_KEY, 'cursor');
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('deleted');
    expect(await databaseExists('versari-sync', idb)).toBe(false);
    expect(await databaseExists('versari-sync-quarantine', idb)).toBe(false);
    expect(localStorage.getItem(SONG_SYNC_CURSOR_KEY)).toBeNull();
  });

  test('an entry carries the dirty row of its song; a dirty row alone gets a row record', async () => {
    await seedLegacy({
      songs: [row('alpha'), row('beta'), row('clean', { _dirty: 0 })],
      outbox: [entry(4, 'alpha')],
    });
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('quarantined');
    expect(await databaseExists('versari-sync', idb)).toBe(false);
    const records = await quarantined();
    expect(records.map((r) => [r.key, r.entityId, r.row?.id ?? null, r.entry?.seq ?? null])).toEqual([
      [`legacy:song:alpha:4:${T0}`, 'alpha', 'alpha', 4],
      ['legacy:song:beta:row', 'beta', 'beta', null],
    ]);
    expect(records.every((r) => r.awaitingLegacyDelete === undefined && r.source === 'legacy-unscoped')).toBe(
      true,
    );
  });

  test('odd legacy shapes: a newer version with extra tables and only an outbox; a numeric entity id', async () => {
    await seedLegacy({ outbox: [entry(1, 7)] }, { outbox: 'seq', extra: 'id' }, 9);
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('quarantined');
    const [record] = await quarantined();
    expect(record).toMatchObject({ key: `legacy:song:7:1:${T0}`, entityId: '', row: null });
  });

  test('a row with an empty id gets a row record with entity id ""', async () => {
    await seedLegacy({ songs: [row('')] });
    await migrateLegacyDatabase({ dexie: idb });
    expect((await quarantined()).map((r) => [r.key, r.entityId])).toEqual([['legacy:song::row', '']]);
  });

  test('a rewrite keeps the first quarantine time and a stranded reason; a replaced change is superseded', async () => {
    // An earlier unfinished run left two records; the legacy entry of alpha has since been replaced.
    const q = new QuarantineDatabase(idb);
    await q.records.bulkPut([
      {
        key: 'legacy:song:alpha:1:old',
        source: 'legacy-unscoped',
        entityType: 'song',
        entityId: 'alpha',
        entry: entry(1, 'alpha', { createdAt: 'old' }),
        row: null,
        quarantinedAt: '2026-01-01T00:00:00.000Z',
        awaitingLegacyDelete: true,
      },
      {
        key: 'legacy:song:beta:row',
        source: 'legacy-unscoped',
        entityType: 'song',
        entityId: 'beta',
        entry: null,
        row: row('beta'),
        quarantinedAt: '2026-01-02T00:00:00.000Z',
        awaitingLegacyDelete: true,
        stranded: 'no-op',
      },
    ]);
    q.close();
    await seedLegacy({ songs: [row('beta')], outbox: [entry(2, 'alpha')] });
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('quarantined');
    const byKey = Object.fromEntries((await quarantined()).map((r) => [r.key, r]));
    expect(byKey['legacy:song:alpha:1:old']!.stranded).toBe('superseded');
    expect(byKey[`legacy:song:alpha:2:${T0}`]!.stranded).toBeUndefined();
    expect(byKey['legacy:song:beta:row']).toMatchObject({
      quarantinedAt: '2026-01-02T00:00:00.000Z',
      stranded: 'no-op',
    });
  });

  test('a deletion blocked by an open connection: kept, and nothing is deleted when that window closes later', async () => {
    await seedLegacy({ outbox: [entry(1, 'alpha')] });
    localStorage.setItem(SONG_SYNC_CURSOR_KEY, 'cursor');
    const holder = await openRaw('versari-sync');
    expect(await migrateLegacyDatabase({ dexie: idb, deleteTimeoutMs: 50 })).toBe('kept');
    expect(localStorage.getItem(SONG_SYNC_CURSOR_KEY)).toBeNull();
    expect((await quarantined()).map((r) => r.awaitingLegacyDelete)).toEqual([true]);
    // The old window saves once more after the last read, then closes.
    await put(holder, entry(2, 'beta'));
    holder.close();
    // Opened behind whatever this page left waiting on the database, so it sees the outcome.
    const after = await openRaw('versari-sync');
    expect(await getAll(after, 'outbox')).toHaveLength(2);
    after.close();
    // The next start quarantines the late save and deletes the database.
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('quarantined');
    expect(await databaseExists('versari-sync', idb)).toBe(false);
    expect((await quarantined()).map((r) => r.entityId).sort()).toEqual(['alpha', 'beta']);
  });

  test('a window that saves and closes while the deletion waits for it: its save is read again, not deleted', async () => {
    await seedLegacy({ outbox: [entry(1, 'alpha')] });
    const holder = await openRaw('versari-sync');
    holder.onversionchange = () => void put(holder, entry(2, 'beta')).then(() => holder.close());
    // Two reads agree, the deletion waits for the holder, which saves and lets go; the third read finds the save.
    expect(await migrateLegacyDatabase({ dexie: idb, deleteTimeoutMs: 5000 })).toBe('kept');
    expect((await quarantined()).map((r) => r.entityId).sort()).toEqual(['alpha', 'beta']);
    const legacy = await openRaw('versari-sync');
    expect(await getAll(legacy, 'outbox')).toHaveLength(2);
    legacy.close();
    expect(await migrateLegacyDatabase({ dexie: idb })).toBe('quarantined');
    expect(await databaseExists('versari-sync', idb)).toBe(false);
  });

  test('a failed quarantine write leaves the legacy database untouched', async () => {
    // A quarantine of a foreign shape that must be upgraded, held open by a window that never lets go: the
    // write cannot go through within its budget.
    const broken = new Dexie('versari-sync-quarantine', idb);
    broken.version(3).stores({ other: 'id' });
    await broken.open();
    broken.close();
    const holder = await openRaw('versari-sync-quarantine');
    await seedLegacy({ outbox: [entry(1, 'alpha')] });
    expect(await migrateLegacyDatabase({ dexie: idb, ioTimeoutMs: 100 })).toBe('kept');
    holder.close();
    const legacy = new Dexie('versari-sync', idb);
    legacy.version(1).stores({ songs: 'id, _dirty', outbox: 'seq' });
    expect(await legacy.table('outbox').count()).toBe(1);
    legacy.close();
  });
});

describe('legacy last-song id', () => {
  test.each([
    ['the account has none: it takes the legacy one', null, 'legacy-song'],
    ['the account has one: the legacy one is dropped', 'own-song', 'own-song'],
  ])('%s', (_name, own, expected) => {
    localStorage.setItem(LAST_SONG_ID_KEY, 'legacy-song');
    localStorage.setItem(SONG_SYNC_CURSOR_KEY, 'cursor');
    if (own) localStorage.setItem(lastSongIdKey('a1'), own);
    adoptLegacyLastSongId('a1');
    expect(readLastSongId('a1')).toBe(expected);
    expect(localStorage.getItem(LAST_SONG_ID_KEY)).toBeNull();
    expect(localStorage.getItem(SONG_SYNC_CURSOR_KEY)).toBeNull();
  });
});
