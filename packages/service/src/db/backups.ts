import { TRPCError } from '@trpc/server';
import { join } from 'node:path';

import { CloudBackupFolder, NO_CLOUD_DRIVES, type CloudDrives } from '../backups/cloudFolder.js';
import { BackupFailure, LocalBackupFolder, removeHalfWritten } from '../backups/localFolder.js';
import { songFileText } from '../backups/songFile.js';
import type { Backups, BackupTarget, Caller, Clock } from '../services.js';
import { prepared, type Db } from './open.js';
import { toSongRecord, type SongRow } from './rows.js';
import { appliedPreferences } from './settings.js';

/**
 * Backups of an account's songs, the newest of each song up to the account's retention count. Each backup is a
 * song file: for the provider "local" in the chosen folder on this computer (without a chosen folder, in the
 * account's folder under `defaultLocalRoot`), for a cloud provider in the chosen folder of the drive the page's
 * access token opens (the top of the drive without one). Every backup is also recorded here, with the folder as
 * text, for the account's data export.
 */
export class BackupStore implements Backups {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly defaultLocalRoot: string,
    private readonly cloudDrives: CloudDrives = NO_CLOUD_DRIVES,
  ) {}

  /** At start: the half-written backups a killed run left in the folders this service has backed up into. */
  removeHalfWritten(): void {
    const folders = new Set<string>();
    const rows = prepared(
      this.db,
      "SELECT DISTINCT user_id, base_path FROM backups WHERE provider = 'local'",
    ).all() as { user_id: string; base_path: string | null }[];
    for (const row of rows) folders.add(row.base_path ?? this.defaultFolder(row.user_id));
    for (const folder of folders) removeHalfWritten(folder);
  }

  private defaultFolder(userId: string): string {
    return join(this.defaultLocalRoot, userId.replace(/[^A-Za-z0-9_-]/g, '_'));
  }

  private record(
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

  /** Where the songs go, ready to be written; a folder that cannot take them fails the whole request. */
  private destination(userId: string, target: BackupTarget): LocalBackupFolder | CloudBackupFolder {
    try {
      if (target.provider !== 'local') {
        return CloudBackupFolder.open(
          this.cloudDrives,
          target.provider,
          target.accessToken,
          target.basePath ?? '',
        );
      }
      return LocalBackupFolder.open(target.basePath ?? this.defaultFolder(userId));
    } catch (error) {
      throw failed(error);
    }
  }

  private write(userId: string, songs: readonly SongRow[], target: BackupTarget): number {
    const keep = appliedPreferences(this.db, userId).backupRetentionCount;
    const folder = this.destination(userId, target);
    const at = new Date(this.clock.now());
    for (const song of songs) {
      try {
        folder.write(song.id, song.title, songFileText(toSongRecord(song), at), at, keep);
      } catch (error) {
        throw failed(error);
      }
      this.record(userId, song, target.provider, target.basePath, keep);
    }
    return songs.length;
  }

  backup(caller: Caller, songId: string, target: BackupTarget): void {
    const song = prepared(
      this.db,
      'SELECT * FROM songs WHERE id = ? AND user_id = ? AND deleted_at IS NULL',
    ).get(songId, caller.userId) as SongRow | undefined;
    if (!song) throw new TRPCError({ code: 'NOT_FOUND', message: 'Song not found.' });
    this.write(caller.userId, [song], target);
  }

  backupAll(caller: Caller, target: BackupTarget, since?: number): { succeeded: number; failed: number } {
    const songs = prepared(this.db, 'SELECT * FROM songs WHERE user_id = ? AND deleted_at IS NULL').all(
      caller.userId,
    ) as SongRow[];
    if (since === undefined) return { succeeded: this.write(caller.userId, songs, target), failed: 0 };
    // The newest backup of each song to this very target since then; a song changed after it goes again.
    const backedUp = new Map(
      (
        prepared(
          this.db,
          `SELECT song_id, MAX(created_at) AS at FROM backups
             WHERE user_id = ? AND provider = ? AND base_path IS ? AND created_at >= ?
             GROUP BY song_id`,
        ).all(caller.userId, target.provider, target.basePath ?? null, since) as {
          song_id: string;
          at: number;
        }[]
      ).map((row) => [row.song_id, row.at]),
    );
    const due = songs.filter((song) => {
      const at = backedUp.get(song.id);
      return at === undefined || song.updated_at > at;
    });
    return { succeeded: this.write(caller.userId, due, target), failed: 0 };
  }
}

function failed(error: unknown): unknown {
  return error instanceof BackupFailure
    ? new TRPCError({ code: 'PRECONDITION_FAILED', message: error.message, cause: error })
    : error;
}
