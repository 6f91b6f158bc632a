import { TRPCError } from '@trpc/server';
import { join, normalize } from 'node:path';

import { CloudBackupFolder, NO_CLOUD_DRIVES, type CloudDrives } from '../backups/cloudFolder.js';
import {
  BackupFailure,
  LocalBackupFolder,
  removeHalfWritten,
  type BackupFile,
} from '../backups/localFolder.js';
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

  /** The songs' backups on record, newest `keep` of each; a song or account gone since the run began gets none. */
  private record(
    userId: string,
    songs: readonly SongRow[],
    provider: string,
    basePath: string | undefined,
    keep: number,
  ): void {
    const insert = prepared(
      this.db,
      `INSERT INTO backups (user_id, song_id, provider, base_path, snapshot, created_at)
         SELECT user_id, id, ?, ?, ?, ? FROM songs WHERE id = ? AND user_id = ?`,
    );
    const prune = prepared(
      this.db,
      `DELETE FROM backups WHERE song_id = ? AND id NOT IN
         (SELECT id FROM backups WHERE song_id = ? ORDER BY created_at DESC, id DESC LIMIT ?)`,
    );
    this.db.transaction(() => {
      for (const song of songs) {
        insert.run(
          provider,
          basePath ?? null,
          JSON.stringify(toSongRecord(song)),
          this.clock.now(),
          song.id,
          userId,
        );
        prune.run(song.id, song.id, keep);
      }
    })();
  }

  /** Where the songs go, ready to be written; a folder that cannot take them fails the whole request. */
  private async destination(
    userId: string,
    target: BackupTarget,
  ): Promise<LocalBackupFolder | CloudBackupFolder> {
    try {
      if (target.provider !== 'local') {
        return CloudBackupFolder.open(
          this.cloudDrives,
          target.provider,
          target.accessToken,
          target.basePath ?? '',
        );
      }
      return await LocalBackupFolder.open(target.basePath ?? this.defaultFolder(userId));
    } catch (error) {
      throw failed(error);
    }
  }

  /**
   * Runs into one folder take turns: a run reads the folder's names once and clears what a killed run left
   * half-written, so another run must not be writing there meanwhile.
   */
  private readonly turns = new Map<string, Promise<unknown>>();

  private inTurn<T>(key: string, work: () => Promise<T>): Promise<T> {
    const before = this.turns.get(key) ?? Promise.resolve();
    const run = before.then(work, work);
    const settled = run.then(
      () => undefined,
      () => undefined,
    );
    this.turns.set(key, settled);
    void settled.then(() => {
      if (this.turns.get(key) === settled) this.turns.delete(key);
    });
    return run;
  }

  private turnKey(userId: string, target: BackupTarget): string {
    return target.provider === 'local'
      ? `local:${normalize(target.basePath ?? this.defaultFolder(userId))}`
      : `${target.provider}:${target.basePath ?? ''}`;
  }

  private write(userId: string, songs: readonly SongRow[], target: BackupTarget): Promise<number> {
    return this.inTurn(this.turnKey(userId, target), async () => {
      const keep = appliedPreferences(this.db, userId).backupRetentionCount;
      const folder = await this.destination(userId, target);
      const at = new Date(this.clock.now());
      const bySong = new Map(songs.map((song) => [song.id, song]));
      const files: BackupFile[] = songs.map((song) => ({
        songId: song.id,
        title: song.title,
        text: () => songFileText(toSongRecord(song), at),
      }));
      try {
        await folder.writeAll(files, at, keep, (done) =>
          this.record(
            userId,
            done.map((file) => bySong.get(file.songId) as SongRow),
            target.provider,
            target.basePath,
            keep,
          ),
        );
      } catch (error) {
        throw failed(error);
      }
      return songs.length;
    });
  }

  async backup(caller: Caller, songId: string, target: BackupTarget): Promise<void> {
    const song = prepared(
      this.db,
      'SELECT * FROM songs WHERE id = ? AND user_id = ? AND deleted_at IS NULL',
    ).get(songId, caller.userId) as SongRow | undefined;
    if (!song) throw new TRPCError({ code: 'NOT_FOUND', message: 'Song not found.' });
    await this.write(caller.userId, [song], target);
  }

  async backupAll(
    caller: Caller,
    target: BackupTarget,
    since?: number,
  ): Promise<{ succeeded: number; failed: number }> {
    const songs = prepared(this.db, 'SELECT * FROM songs WHERE user_id = ? AND deleted_at IS NULL').all(
      caller.userId,
    ) as SongRow[];
    if (since === undefined) return { succeeded: await this.write(caller.userId, songs, target), failed: 0 };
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
    return { succeeded: await this.write(caller.userId, due, target), failed: 0 };
  }
}

function failed(error: unknown): unknown {
  return error instanceof BackupFailure
    ? new TRPCError({ code: 'PRECONDITION_FAILED', message: error.message, cause: error })
    : error;
}
