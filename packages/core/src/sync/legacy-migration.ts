// Data of earlier versions, kept without an account: its pending changes move into the quarantine, then the old
// database goes. It is deleted only after two reads agree, so a window of an earlier version still writing to it
// loses nothing, and every step is bounded so that a stuck database never holds the sign-in back.

import Dexie, { type DexieOptions } from 'dexie';

import {
  LAST_SONG_ID_KEY,
  LEGACY_SYNC_DATABASE,
  QUARANTINE_DATABASE,
  SONG_SYNC_CURSOR_KEY,
  lastSongIdKey,
} from '../storage/accountScope';
import { readLocal, removeLocal, writeLocal } from '../storage/localStore';
import type { OutboxEntry, SongRow } from '../storage/syncDatabase';
import { TIMED_OUT, withTimeout } from '../storage/withTimeout';
import {
  QuarantineDatabase,
  clearAwaitingLegacyDelete,
  databaseExists,
  writeQuarantineRecords,
  type QuarantineRecord,
} from './quarantine-db';

export type MigrationResult = 'absent' | 'deleted' | 'quarantined' | 'kept';

export interface MigrationOptions {
  deleteTimeoutMs?: number;
  ioTimeoutMs?: number;
  /** Another IndexedDB than the page's (tests). */
  dexie?: DexieOptions;
  now?: () => number;
}

const MAX_PASSES = 3;
const DEFAULT_TIMEOUT_MS = 3000;

/** The table sets an earlier version may have left; entity type, rows table, outbox table. */
const KNOWN_TABLE_SETS = [{ entityType: 'song', rows: 'songs', outbox: 'outbox' }] as const;

export interface LegacySnapshotItem {
  entityType: string;
  entries: OutboxEntry[];
  dirtyRows: SongRow[];
}

function indexedDbOf(options?: DexieOptions): IDBFactory | undefined {
  return (options?.indexedDB as IDBFactory | undefined) ?? globalThis.indexedDB;
}

async function listedAbsent(options?: DexieOptions): Promise<boolean> {
  const factory = indexedDbOf(options);
  if (typeof factory?.databases !== 'function') return false;
  try {
    const listed = await factory.databases();
    return !listed.some((info) => info.name === LEGACY_SYNC_DATABASE);
  } catch {
    return false;
  }
}

/** Every known table set that exists, read in one read-only transaction; "absent" without a legacy database. */
export async function readLegacySnapshot(options?: DexieOptions): Promise<LegacySnapshotItem[] | 'absent'> {
  if (await listedAbsent(options)) return 'absent';
  // No schema: whatever version and tables it has, only the known tables are read.
  const db = new Dexie(LEGACY_SYNC_DATABASE, options);
  try {
    try {
      await db.open();
    } catch (error) {
      if (error instanceof Dexie.NoSuchDatabaseError) return 'absent';
      throw error;
    }
    const names = new Set(db.tables.map((table) => table.name));
    const sets = KNOWN_TABLE_SETS.filter((set) => names.has(set.rows) || names.has(set.outbox));
    if (sets.length === 0) return [];
    const tables = sets.flatMap((set) => [set.rows, set.outbox].filter((name) => names.has(name)));
    return await db.transaction('r', tables, async () => {
      const items: LegacySnapshotItem[] = [];
      for (const set of sets) {
        const entries = names.has(set.outbox)
          ? ((await db.table(set.outbox).toArray()) as OutboxEntry[])
          : [];
        const rows = names.has(set.rows) ? ((await db.table(set.rows).toArray()) as SongRow[]) : [];
        items.push({
          entityType: set.entityType,
          entries,
          dirtyRows: rows.filter((row) => row !== null && typeof row === 'object' && row._dirty === 1),
        });
      }
      return items;
    });
  } finally {
    db.close();
  }
}

const isNonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** The quarantine records of one read, in build order. */
export function buildQuarantineRecords(
  snapshot: LegacySnapshotItem[],
  quarantinedAt: string,
): QuarantineRecord[] {
  const records: QuarantineRecord[] = [];
  for (const item of snapshot) {
    const rowsById = new Map<string, SongRow>();
    for (const row of item.dirtyRows) if (isNonEmptyText(row.id)) rowsById.set(row.id, row);
    const entryIds = new Set<string>();
    for (const entry of item.entries) {
      const entityId = typeof entry?.entityId === 'string' ? entry.entityId : '';
      if (entityId !== '') entryIds.add(entityId);
      records.push({
        key: `legacy:${item.entityType}:${String(entry?.entityId)}:${String(entry?.seq)}:${String(entry?.createdAt)}`,
        source: 'legacy-unscoped',
        entityType: item.entityType,
        entityId,
        entry,
        row: (entityId !== '' && rowsById.get(entityId)) || null,
        quarantinedAt,
        awaitingLegacyDelete: true,
      });
    }
    for (const row of item.dirtyRows) {
      if (isNonEmptyText(row.id) && entryIds.has(row.id)) continue;
      records.push({
        key: `legacy:${item.entityType}:${String(row.id)}:row`,
        source: 'legacy-unscoped',
        entityType: item.entityType,
        entityId: isNonEmptyText(row.id) ? row.id : '',
        entry: null,
        row,
        quarantinedAt,
        awaitingLegacyDelete: true,
      });
    }
  }
  return records;
}

type DeleteOutcome = 'deleted' | 'absent' | 'in-use' | 'changed' | 'failed';

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/** The legacy database's version, or null when there is none (the probe's empty database is not kept). */
function legacyVersion(factory: IDBFactory): Promise<number | null> {
  return new Promise((resolve, reject) => {
    const request = factory.open(LEGACY_SYNC_DATABASE);
    let created = false;
    request.onupgradeneeded = () => {
      created = true;
      request.transaction?.abort();
    };
    request.onsuccess = () => {
      request.result.close();
      resolve(request.result.version);
    };
    request.onerror = () => (created ? resolve(null) : reject(request.error));
  });
}

/**
 * Deletes the legacy database only once every other connection to it has closed, and only when its content is
 * still what `agreed` accepts. A plain deletion that another window blocks stays pending and goes through whenever
 * that window closes, taking with it whatever the window wrote after the last read; so the database is first opened
 * for an upgrade, which waits for the other connections without anything pending that could delete later. Within
 * that upgrade nobody else can write: the content is checked and the tables are dropped, and only then is the empty
 * database deleted. An upgrade still waiting when the budget runs out is abandoned and, should it ever start,
 * undone unchanged.
 */
async function deleteWhenUnused(
  factory: IDBFactory,
  timeoutMs: number,
  agreed: (snapshot: LegacySnapshotItem[]) => boolean,
): Promise<DeleteOutcome> {
  const version = await withTimeout(legacyVersion(factory), timeoutMs);
  if (version === TIMED_OUT) return 'in-use';
  if (version === null) return 'absent';
  let abandoned = false;
  const emptied = new Promise<DeleteOutcome>((resolve) => {
    const request = factory.open(LEGACY_SYNC_DATABASE, version + 1);
    request.onupgradeneeded = () => {
      const tx = request.transaction!;
      if (abandoned) {
        tx.abort();
        return;
      }
      const db = request.result;
      const names = Array.from(db.objectStoreNames);
      const sets = KNOWN_TABLE_SETS.filter((set) => names.includes(set.rows) || names.includes(set.outbox));
      const wanted = sets.flatMap((set) => [set.outbox, set.rows]).filter((name) => names.includes(name));
      const tables = new Map<string, unknown[]>();
      // Decided inside the last read's own event, while the upgrade is still active.
      const decide = () => {
        const snapshot = sets.map((set) => ({
          entityType: set.entityType,
          entries: (tables.get(set.outbox) ?? []) as OutboxEntry[],
          dirtyRows: ((tables.get(set.rows) ?? []) as SongRow[]).filter(
            (row) => row !== null && typeof row === 'object' && row._dirty === 1,
          ),
        }));
        if (abandoned || !agreed(snapshot)) {
          resolve(abandoned ? 'in-use' : 'changed');
          tx.abort();
          return;
        }
        for (const name of names) db.deleteObjectStore(name);
      };
      let pending = wanted.length;
      if (pending === 0) decide();
      for (const name of wanted) {
        const read = tx.objectStore(name).getAll();
        read.onsuccess = () => {
          tables.set(name, read.result);
          pending -= 1;
          if (pending === 0) decide();
        };
      }
    };
    request.onsuccess = () => {
      request.result.close();
      resolve('deleted');
    };
    request.onerror = () => resolve(abandoned ? 'in-use' : 'failed');
  });
  const outcome = await withTimeout(emptied, timeoutMs);
  if (outcome === TIMED_OUT) {
    abandoned = true;
    return 'in-use';
  }
  if (outcome !== 'deleted') return outcome;
  // Emptied: nothing is lost should this deletion have to wait; the next start finds an empty database otherwise.
  const gone = await withTimeout(
    requestDone(factory.deleteDatabase(LEGACY_SYNC_DATABASE)).then(() => 'deleted' as const),
    timeoutMs,
  );
  return gone === TIMED_OUT ? 'failed' : gone;
}

function fingerprint(records: QuarantineRecord[]): string {
  return JSON.stringify(records.map(({ quarantinedAt: _time, ...rest }) => rest));
}

async function bounded<T>(
  work: () => Promise<T>,
  ms: number,
): Promise<{ ok: true; value: T } | { ok: false }> {
  try {
    const result = await withTimeout(work(), ms);
    return result === TIMED_OUT ? { ok: false } : { ok: true, value: result as T };
  } catch {
    return { ok: false };
  }
}

export async function migrateLegacyDatabase(options: MigrationOptions = {}): Promise<MigrationResult> {
  const ioTimeoutMs = options.ioTimeoutMs ?? DEFAULT_TIMEOUT_MS;
  const deleteTimeoutMs = options.deleteTimeoutMs ?? DEFAULT_TIMEOUT_MS;
  const now = options.now ?? Date.now;
  let wroteSomething = false;
  let previous: string | null = null;

  const finish = async (): Promise<MigrationResult> => {
    removeLocal(SONG_SYNC_CURSOR_KEY);
    await bounded(async () => {
      if (!(await databaseExists(QUARANTINE_DATABASE, options.dexie))) return;
      const quarantine = new QuarantineDatabase(options.dexie);
      try {
        await clearAwaitingLegacyDelete(quarantine);
      } finally {
        quarantine.close();
      }
    }, ioTimeoutMs);
    return wroteSomething ? 'quarantined' : 'deleted';
  };

  try {
    for (let pass = 0; pass < MAX_PASSES; pass += 1) {
      const read = await bounded(() => readLegacySnapshot(options.dexie), ioTimeoutMs);
      if (!read.ok) return 'kept';
      if (read.value === 'absent') return pass === 0 ? 'absent' : await finish();

      const at = new Date(now()).toISOString();
      const records = buildQuarantineRecords(read.value, at);
      const print = fingerprint(records);
      if (print === previous) {
        const factory = indexedDbOf(options.dexie);
        const outcome = factory
          ? await deleteWhenUnused(
              factory,
              deleteTimeoutMs,
              (snapshot) => fingerprint(buildQuarantineRecords(snapshot, at)) === print,
            ).catch((): DeleteOutcome => 'failed')
          : 'failed';
        removeLocal(SONG_SYNC_CURSOR_KEY);
        if (outcome === 'deleted' || outcome === 'absent') return await finish();
        // Written to since the last read: the next pass reads it again and quarantines what changed.
        if (outcome === 'changed') continue;
        return 'kept';
      }
      if (records.length > 0) {
        const written = await bounded(async () => {
          const quarantine = new QuarantineDatabase(options.dexie);
          try {
            await writeQuarantineRecords(quarantine, records);
          } finally {
            quarantine.close();
          }
        }, ioTimeoutMs);
        if (!written.ok) return 'kept';
        wroteSomething = true;
      }
      previous = print;
    }
    return 'kept';
  } catch {
    return 'kept';
  }
}

/** The song cursor of earlier versions is dropped; their last-song id goes to the first account prepared. */
export function adoptLegacyLastSongId(accountId: string): void {
  removeLocal(SONG_SYNC_CURSOR_KEY);
  const legacy = readLocal(LAST_SONG_ID_KEY);
  if (legacy === null) return;
  const scoped = lastSongIdKey(accountId);
  if (readLocal(scoped) === null) writeLocal(scoped, legacy);
  // A failed write leaves the unscoped value for a later attempt.
  if (readLocal(scoped) !== null) removeLocal(LAST_SONG_ID_KEY);
}

export function readLastSongId(accountId: string): string | null {
  return readLocal(lastSongIdKey(accountId));
}

export function writeLastSongId(accountId: string, songId: string): void {
  writeLocal(lastSongIdKey(accountId), songId);
}
