import { TRPCError } from '@trpc/server';

import type { Backups, Caller, Clock } from '../services.js';
import { prepared, type Db } from './open.js';
import { toSongRecord, type SongRow } from './rows.js';
import { appliedPreferences } from './settings.js';

/**
 * Backups are snapshots kept by the service, per song, up to the account's retention count. The base path is
 * recorded with each snapshot; nothing is written to that folder or to any storage provider.
 */
export class BackupStore implements Backups {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
  ) {}

  private snapshot(
    userId: string,
    song: SongRow,
    provider: string,
    basePath: string | undefined,
    keep: number,
  ): void {
    prepared(
      this.db,
      'INSERT INTO backups (user_id, song_id, provider, base_path, snapshot, created_at) VALUES (?, ?, ?, ?, ?, ?)',
    ).run(userId, song.id, provider, basePath ?? null, JSON.stringify(toSongRecord(song)), this.clock.now());
    prepared(
      this.db,
      `DELETE FROM backups WHERE song_id = ? AND id NOT IN
         (SELECT id FROM backups WHERE song_id = ? ORDER BY created_at DESC, id DESC LIMIT ?)`,
    ).run(song.id, song.id, keep);
  }

  backup(caller: Caller, songId: string, provider: string, basePath: string | undefined): void {
    this.db.transaction(() => {
      const song = prepared(
        this.db,
        'SELECT * FROM songs WHERE id = ? AND user_id = ? AND deleted_at IS NULL',
      ).get(songId, caller.userId) as SongRow | undefined;
      if (!song) throw new TRPCError({ code: 'NOT_FOUND', message: 'Song not found.' });
      this.snapshot(
        caller.userId,
        song,
        provider,
        basePath,
        appliedPreferences(this.db, caller.userId).backupRetentionCount,
      );
    })();
  }

  backupAll(
    caller: Caller,
    provider: string,
    basePath: string | undefined,
  ): { succeeded: number; failed: number } {
    return this.db.transaction(() => {
      const keep = appliedPreferences(this.db, caller.userId).backupRetentionCount;
      const songs = prepared(this.db, 'SELECT * FROM songs WHERE user_id = ? AND deleted_at IS NULL').all(
        caller.userId,
      ) as SongRow[];
      for (const song of songs) this.snapshot(caller.userId, song, provider, basePath, keep);
      return { succeeded: songs.length, failed: 0 };
    })();
  }
}
