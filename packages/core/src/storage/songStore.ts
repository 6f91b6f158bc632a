import type { Song, SongRow, SyncDatabase } from './syncDatabase';

export type WriteOrigin = 'local' | 'sync';

export interface LocalPutOptions {
  /** A new song made here: it exists nowhere else until the service takes it. */
  unacknowledged?: boolean;
}

/** The sync engine's view of the local records of one entity type. */
export interface EntityStore {
  get(id: string): Promise<Song | undefined>;
  list(): Promise<Song[]>;
  /** A local write keeps the row's unacknowledged mark; a copy from the service clears it. */
  put(record: Song, origin: WriteOrigin, options?: LocalPutOptions): Promise<void>;
  softDelete(id: string, origin: 'local'): Promise<void>;
  listDirty(): Promise<Song[]>;
  /** The record, and whether its row holds a change of this device the service has not taken. */
  getTracked(id: string): Promise<{ record: Song; dirty: boolean } | undefined>;
  markSynced(id: string, updatedAt: string): Promise<void>;
  /** Rows the service took, at its times, in one read and one write: the settling of a long push. */
  markTakenMany(items: readonly { id: string; updatedAt: string }[]): Promise<void>;
  /**
   * `orphanIds` are clean songs a full pull found the service no longer lists: one changed here since is no
   * orphan, and is left without counting as skipped.
   */
  applyServerSnapshot(
    changed: Song[],
    tombstonedIds: string[],
    orphanIds?: string[],
  ): Promise<{ skipped: number }>;
  purgeLocal(id: string): Promise<void>;
  /** The service has taken the song. */
  acknowledge(id: string): Promise<void>;
  isUnacknowledged(id: string): Promise<boolean>;
  /** Ids of the songs the service has never taken. */
  listUnacknowledged(): Promise<string[]>;
}

function toSong(row: SongRow): Song {
  const { _dirty: _, _unacknowledged: __, ...song } = row;
  return song;
}

function toRow(record: Song, dirty: 0 | 1): SongRow {
  // A record may arrive as a row; its own flags never win over the origin's.
  const {
    _dirty: _,
    _unacknowledged: __,
    ...song
  } = record as Song & { _dirty?: unknown; _unacknowledged?: unknown };
  return { ...song, _dirty: dirty };
}

export function createSongStore(db: SyncDatabase, now: () => number = Date.now): EntityStore {
  const isoNow = () => new Date(now()).toISOString();
  return {
    async get(id) {
      const row = await db.songs.get(id);
      return row && toSong(row);
    },
    async list() {
      const rows = await db.songs.orderBy('id').toArray();
      return rows.filter((row) => row.deletedAt === null).map(toSong);
    },
    async put(record, origin, options = {}) {
      if (origin === 'sync') {
        await db.songs.put(toRow(record, 0));
        return;
      }
      const row = toRow(record, 1);
      if (options.unacknowledged) {
        await db.songs.put({ ...row, _unacknowledged: 1 });
        return;
      }
      await db.transaction('rw', db.songs, async () => {
        const stored = await db.songs.get(record.id);
        await db.songs.put(stored?._unacknowledged === 1 ? { ...row, _unacknowledged: 1 } : row);
      });
    },
    async softDelete(id) {
      await db.transaction('rw', db.songs, async () => {
        const row = await db.songs.get(id);
        if (!row) return;
        const at = isoNow();
        await db.songs.put({ ...row, deletedAt: at, updatedAt: at, _dirty: 1 });
      });
    },
    async getTracked(id) {
      const row = await db.songs.get(id);
      return row && { record: toSong(row), dirty: row._dirty === 1 };
    },
    async listDirty() {
      return (await db.songs.where('_dirty').equals(1).toArray()).map(toSong);
    },
    async markSynced(id, updatedAt) {
      await db.transaction('rw', db.songs, async () => {
        const row = await db.songs.get(id);
        if (row) await db.songs.put({ ...row, updatedAt, _dirty: 0 });
      });
    },
    async markTakenMany(items) {
      if (items.length === 0) return;
      await db.transaction('rw', db.songs, async () => {
        const rows = await db.songs.bulkGet(items.map((item) => item.id));
        const taken: SongRow[] = [];
        rows.forEach((row, i) => {
          if (!row) return;
          const { _unacknowledged: _, ...acknowledged } = row;
          taken.push({ ...acknowledged, updatedAt: items[i]!.updatedAt, _dirty: 0 });
        });
        await db.songs.bulkPut(taken);
      });
    },
    async applyServerSnapshot(changed, tombstonedIds, orphanIds = []) {
      return db.transaction('rw', db.songs, async () => {
        let skipped = 0;
        const at = isoNow();
        for (const record of changed) {
          const row = await db.songs.get(record.id);
          if (row?._dirty === 1) skipped += 1;
          else await db.songs.put(toRow(record, 0));
        }
        for (const id of tombstonedIds) {
          const row = await db.songs.get(id);
          if (!row) continue;
          if (row._dirty === 1) skipped += 1;
          else await db.songs.put({ ...row, deletedAt: at, _dirty: 0 });
        }
        for (const id of orphanIds) {
          const row = await db.songs.get(id);
          if (row && row._dirty === 0 && row.deletedAt === null)
            await db.songs.put({ ...row, deletedAt: at });
        }
        return { skipped };
      });
    },
    async purgeLocal(id) {
      await db.songs.delete(id);
    },
    async acknowledge(id) {
      await db.transaction('rw', db.songs, async () => {
        const row = await db.songs.get(id);
        if (row?._unacknowledged === undefined) return;
        const { _unacknowledged: _, ...acknowledged } = row;
        await db.songs.put(acknowledged);
      });
    },
    async isUnacknowledged(id) {
      return (await db.songs.get(id))?._unacknowledged === 1;
    },
    async listUnacknowledged() {
      return db.songs.filter((row) => row._unacknowledged === 1).primaryKeys();
    },
  };
}
