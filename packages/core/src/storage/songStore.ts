import type { Song, SongRow, SyncDatabase } from './syncDatabase';

export type WriteOrigin = 'local' | 'sync';

/** The sync engine's view of the local records of one entity type. */
export interface EntityStore {
  get(id: string): Promise<Song | undefined>;
  list(): Promise<Song[]>;
  put(record: Song, origin: WriteOrigin): Promise<void>;
  softDelete(id: string, origin: 'local'): Promise<void>;
  listDirty(): Promise<Song[]>;
  markSynced(id: string, updatedAt: string): Promise<void>;
  applyServerSnapshot(changed: Song[], tombstonedIds: string[]): Promise<{ skipped: number }>;
  purgeLocal(id: string): Promise<void>;
}

function toSong(row: SongRow): Song {
  const { _dirty: _, ...song } = row;
  return song;
}

function toRow(record: Song, dirty: 0 | 1): SongRow {
  // A record may arrive as a row; its own flag never wins over the origin's.
  const { _dirty: _, ...song } = record as Song & { _dirty?: unknown };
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
    async put(record, origin) {
      await db.songs.put(toRow(record, origin === 'local' ? 1 : 0));
    },
    async softDelete(id) {
      await db.transaction('rw', db.songs, async () => {
        const row = await db.songs.get(id);
        if (!row) return;
        const at = isoNow();
        await db.songs.put({ ...row, deletedAt: at, updatedAt: at, _dirty: 1 });
      });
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
    async applyServerSnapshot(changed, tombstonedIds) {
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
        return { skipped };
      });
    },
    async purgeLocal(id) {
      await db.songs.delete(id);
    },
  };
}
