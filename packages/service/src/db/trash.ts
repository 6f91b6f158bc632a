import { TRPCError } from '@trpc/server';

import type { TrashItem } from '../model.js';
import type { Caller, Clock, Trash } from '../services.js';
import { projectNameKey } from './names.js';
import { prepared, type Db } from './open.js';
import type { ProjectStore } from './projects.js';
import { iso, isoOrNull } from './rows.js';
import { appliedPreferences } from './settings.js';
import type { SongStore } from './songs.js';

const DAY_MS = 86_400_000;
const NOT_IN_TRASH = 'This item is not in Recently Deleted.';

/** The account's Recently Deleted: trashed songs and projects, their restore and their removal for good. */
export class TrashStore implements Trash {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly songs: SongStore,
    private readonly projects: ProjectStore,
  ) {}

  private tx: ((work: () => unknown) => unknown) | null = null;

  private transact<T>(work: () => T): T {
    this.tx ??= this.db.transaction((w: () => unknown) => w());
    return this.tx(work) as T;
  }

  private purgesAt(deletedAt: number, days: number | null): number | null {
    return days === null ? null : deletedAt + days * DAY_MS;
  }

  private trashedSongIds(userId: string): string[] {
    return (
      prepared(this.db, 'SELECT id FROM songs WHERE user_id = ? AND deleted_at IS NOT NULL ORDER BY id').all(
        userId,
      ) as { id: string }[]
    ).map((r) => r.id);
  }

  private trashedProjectIds(userId: string): string[] {
    return (
      prepared(
        this.db,
        'SELECT id FROM projects WHERE user_id = ? AND deleted_at IS NOT NULL ORDER BY id',
      ).all(userId) as { id: string }[]
    ).map((r) => r.id);
  }

  private isTrashed(table: 'songs' | 'projects', caller: Caller, id: string): boolean {
    return (
      prepared(this.db, `SELECT 1 FROM ${table} WHERE id = ? AND user_id = ? AND deleted_at IS NOT NULL`).get(
        id,
        caller.userId,
      ) !== undefined
    );
  }

  /** A live item of the caller's is already restored; anything else of another account or of none is not found. */
  private requireTrashedOrLive(table: 'songs' | 'projects', caller: Caller, id: string): boolean {
    const row = prepared(this.db, `SELECT deleted_at FROM ${table} WHERE id = ? AND user_id = ?`).get(
      id,
      caller.userId,
    ) as { deleted_at: number | null } | undefined;
    if (!row) throw new TRPCError({ code: 'NOT_FOUND', message: NOT_IN_TRASH });
    return row.deleted_at !== null;
  }

  list(caller: Caller): { items: TrashItem[]; count: number } {
    const { trashRetentionDays: days } = appliedPreferences(this.db, caller.userId);
    const songs = prepared(
      this.db,
      'SELECT id, title, deleted_at FROM songs WHERE user_id = ? AND deleted_at IS NOT NULL',
    ).all(caller.userId) as { id: string; title: string; deleted_at: number }[];
    const projects = prepared(
      this.db,
      `SELECT p.id, p.name, p.deleted_at, (SELECT COUNT(*) FROM project_songs ps WHERE ps.project_id = p.id) AS songs
         FROM projects p WHERE p.user_id = ? AND p.deleted_at IS NOT NULL`,
    ).all(caller.userId) as { id: string; name: string; deleted_at: number; songs: number }[];
    const items: TrashItem[] = [
      ...songs.map((s) => ({
        type: 'song' as const,
        id: s.id,
        name: s.title,
        deletedAt: iso(s.deleted_at),
        purgesAt: isoOrNull(this.purgesAt(s.deleted_at, days)),
        songCount: null,
      })),
      ...projects.map((p) => ({
        type: 'project' as const,
        id: p.id,
        name: p.name,
        deletedAt: iso(p.deleted_at),
        purgesAt: isoOrNull(this.purgesAt(p.deleted_at, days)),
        songCount: p.songs,
      })),
    ].sort((a, b) =>
      a.deletedAt < b.deletedAt ? 1 : a.deletedAt > b.deletedAt ? -1 : a.id.localeCompare(b.id),
    );
    return { items, count: items.length };
  }

  restoreSong(caller: Caller, id: string): void {
    this.transact(() => {
      if (!this.requireTrashedOrLive('songs', caller, id)) return;
      // A new place in the change sequence: devices get the song back with their next pull.
      prepared(this.db, 'UPDATE songs SET deleted_at = NULL, change_seq = ? WHERE id = ?').run(
        this.songs.nextSeq(caller.userId),
        id,
      );
    });
  }

  restoreProject(caller: Caller, id: string): void {
    this.transact(() => {
      if (!this.requireTrashedOrLive('projects', caller, id)) return;
      const { name } = prepared(this.db, 'SELECT name FROM projects WHERE id = ?').get(id) as {
        name: string;
      };
      const restored = this.projects.uniqueName(caller.userId, name, id);
      prepared(
        this.db,
        `UPDATE projects SET deleted_at = NULL, name = ?, name_key = ?, updated_at = MAX(?, updated_at + 1)
           WHERE id = ?`,
      ).run(restored, projectNameKey(restored), this.clock.now(), id);
    });
  }

  purgeSong(caller: Caller, id: string): void {
    this.transact(() => {
      if (!this.isTrashed('songs', caller, id))
        throw new TRPCError({ code: 'NOT_FOUND', message: NOT_IN_TRASH });
      this.songs.purgeSongs(caller.userId, [id]);
    });
  }

  purgeProject(caller: Caller, id: string): void {
    this.transact(() => {
      if (!this.isTrashed('projects', caller, id))
        throw new TRPCError({ code: 'NOT_FOUND', message: NOT_IN_TRASH });
      prepared(this.db, 'DELETE FROM projects WHERE id = ?').run(id);
    });
  }

  /** Removes for good what is in the trash, or only those of `ids` that are; an item trashed since stays. */
  empty(caller: Caller, ids: readonly string[] | undefined): { purgedSongIds: string[] } {
    return this.transact(() => {
      const chosen = ids === undefined ? null : new Set(ids);
      const pick = (list: string[]) => (chosen ? list.filter((id) => chosen.has(id)) : list);
      const songIds = pick(this.trashedSongIds(caller.userId));
      this.songs.purgeSongs(caller.userId, songIds);
      const remove = prepared(this.db, 'DELETE FROM projects WHERE id = ? AND user_id = ?');
      for (const id of pick(this.trashedProjectIds(caller.userId))) remove.run(id, caller.userId);
      return { purgedSongIds: songIds };
    });
  }

  purgeExpired(caller: Caller): { purged: number; purgedSongIds: string[] } {
    return this.transact(() => {
      const { trashRetentionDays: days } = appliedPreferences(this.db, caller.userId);
      if (days === null) return { purged: 0, purgedSongIds: [] };
      const cutoff = this.clock.now() - days * DAY_MS;
      const songIds = (
        prepared(
          this.db,
          'SELECT id FROM songs WHERE user_id = ? AND deleted_at IS NOT NULL AND deleted_at <= ? ORDER BY id',
        ).all(caller.userId, cutoff) as { id: string }[]
      ).map((r) => r.id);
      this.songs.purgeSongs(caller.userId, songIds);
      const projects = prepared(
        this.db,
        'DELETE FROM projects WHERE user_id = ? AND deleted_at IS NOT NULL AND deleted_at <= ?',
      ).run(caller.userId, cutoff).changes;
      return { purged: songIds.length + projects, purgedSongIds: songIds };
    });
  }
}
