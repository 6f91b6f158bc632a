// The account's local database: songs first, the outbox of unconfirmed changes, and adoption marks.

import Dexie, { type DexieOptions, type Table } from 'dexie';

/** The per-song metronome block; kept and sent as it is, never read here. */
export type MetronomeSettings = Record<string, unknown>;

export interface Song {
  id: string;
  title: string;
  lyrics: string;
  bpm?: number;
  key?: string;
  genre?: string;
  metronomeSettings?: MetronomeSettings;
  /** ISO times in UTC with milliseconds. */
  createdAt: string;
  updatedAt: string;
  deletedAt: string | null;
  /** On a row created here: the project the new song is to be filed in on the service. */
  _initialProjectId?: string;
}

/** A song row; `_dirty` is a number because it is indexed. */
export interface SongRow extends Song {
  _dirty: 0 | 1;
  /** 1 on a song made here that the service has not yet taken: it exists nowhere else. */
  _unacknowledged?: 1;
}

export type OutboxOp = 'create' | 'update' | 'delete';

export interface OutboxEntry {
  seq: number;
  entityType: string;
  entityId: string;
  op: OutboxOp;
  payload: Song | null;
  /** The service's `updatedAt` this change was based on. */
  baseUpdatedAt: string | null;
  /**
   * The lyrics of the stored song this change was made on, where known: when another device changed the song
   * meanwhile, the two edits are merged from it. Entries queued before it was kept have none.
   */
  baseLyrics?: string;
  /** How often the service failed on this entry in a way that sending it again at once would not change. */
  attempts: number;
  createdAt: string;
  /**
   * This change's own id, sent with it so that the service answers a change sent again (its answer was lost) as the
   * first time. Entries queued before ids were kept have none.
   */
  changeId?: string;
  /**
   * Set once a push has taken the entry: the service may have applied it even when no answer came back, so no later
   * change is merged into it (in any window); changes queue behind it and go out based on its answer.
   */
  sent?: true;
  /** Why the service failed on it, kept while it waits; told to the person once. */
  heldReason?: string;
  /** ISO time before which an entry set aside is not sent again; a local change clears it. */
  retryAt?: string;
}

export interface AdoptionMark {
  key: string;
}

export class SyncDatabase extends Dexie {
  declare songs: Table<SongRow, string>;
  declare outbox: Table<OutboxEntry, number>;
  declare adoptions: Table<AdoptionMark, string>;

  constructor(name: string, options?: DexieOptions) {
    super(name, options);
    this.version(1).stores({
      songs: 'id, _dirty, deletedAt, updatedAt',
      outbox: 'seq, entityId',
      adoptions: 'key',
    });
  }
}

/**
 * Whether anything here is not yet on the service. When the database cannot be read the answer is true, so that
 * callers keep data they could not inspect.
 */
export async function hasUnsyncedChanges(db: SyncDatabase): Promise<boolean> {
  try {
    return await db.transaction('r', db.outbox, db.songs, async () => {
      if ((await db.outbox.count()) > 0) return true;
      return (await db.songs.where('_dirty').equals(1).count()) > 0;
    });
  } catch {
    return true;
  }
}
