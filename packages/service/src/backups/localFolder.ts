// Backups into a folder on this computer: one song file per song and run, named after the song and its id, the
// newest `keep` of each song kept. Only files of that exact form are ever removed, so a folder the user shares
// with other files loses nothing else; a new file is complete before it takes its name, so a failed run (a full
// disk) leaves no half-written backup and every earlier one untouched. A run writes its files through the thread
// pool a group at a time, so that the service answers other requests while thousands of songs are written.
import { randomBytes } from 'node:crypto';
import { mkdirSync, readdirSync, statSync, unlinkSync } from 'node:fs';
import { open, readdir, rename, stat, unlink } from 'node:fs/promises';
import { dirname, isAbsolute, join, normalize } from 'node:path';

import { SONG_FILE_EXTENSION } from './songFile.js';

/** A backup that could not be made, with the text the user is shown. */
export class BackupFailure extends Error {}

const MAX_TITLE_CHARS = 80;

/** The text's first `max` code units, one fewer where the cut would split a surrogate pair. */
function cutOnCodePoint(text: string, max: number): string {
  if (text.length <= max) return text;
  const last = text.charCodeAt(max - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? max - 1 : max);
}

/** The song's title as a file name part: no separators, reserved or control characters, no leading dot. */
export function titlePart(title: string): string {
  const cleaned = title
    // eslint-disable-next-line no-control-regex
    .replace(/[/\\?%*:|"<>\u0000-\u001f\u007f]/g, '_')
    .replace(/\s+/g, ' ')
    .replace(/_{2,}/g, '_')
    .trim()
    .replace(/^[.\s]+/, '');
  const cut = cutOnCodePoint(cleaned, MAX_TITLE_CHARS).trim();
  return cut === '' ? 'Untitled' : cut;
}

/** 2026-12-16T21-40-00-123Z: sorts as the time does and is a valid file name everywhere. */
const stampOf = (at: Date) => at.toISOString().replace(/[:.]/g, '-');

const STAMP = String.raw`\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-\d{3}Z`;

/** The name of one backup of the song; `n` tells apart two backups within one millisecond. */
export function backupFileName(title: string, songId: string, at: Date, n = 0): string {
  return `${titlePart(title)} [${songId}] ${stampOf(at)}${n > 0 ? ` ${n}` : ''}${SONG_FILE_EXTENSION}`;
}

/** Song ids are letters, digits, "_" and "-" (the service's input check), so they need no escaping. */
const ownFile = (songId: string) => new RegExp(String.raw`^.* \[${songId}\] (${STAMP})(?: (\d+))?\.vrsi$`);

/** Of the names, the song's backups, newest first; any other name is not ours to remove. */
export function backupsNewestFirst(names: readonly string[], songId: string): string[] {
  const pattern = ownFile(songId);
  const marker = ` [${songId}] `;
  return names
    .filter((name) => name.includes(marker))
    .map((name) => ({ name, match: pattern.exec(name) }))
    .filter((entry): entry is { name: string; match: RegExpExecArray } => entry.match !== null)
    .sort((a, b) => {
      const byTime = (b.match[1] as string).localeCompare(a.match[1] as string);
      return byTime !== 0 ? byTime : Number(b.match[2] ?? 0) - Number(a.match[2] ?? 0);
    })
    .map((entry) => entry.name);
}

/** The song id a backup's name carries, or null for a name that is not a backup's. */
const SONG_OF_NAME = new RegExp(String.raw` \[([A-Za-z0-9_-]+)\] ${STAMP}(?: \d+)?\.vrsi$`);

/**
 * A folder's file names, read once per run and kept as the run writes and removes: each song's backups are found
 * without going through every name in the folder.
 */
export class BackupListing {
  private readonly names: Set<string>;
  private readonly bySong = new Map<string, Set<string>>();

  constructor(names: Iterable<string>) {
    this.names = new Set(names);
    for (const name of this.names) this.index(name);
  }

  private index(name: string): void {
    const songId = SONG_OF_NAME.exec(name)?.[1];
    if (songId === undefined) return;
    let own = this.bySong.get(songId);
    if (!own) this.bySong.set(songId, (own = new Set()));
    own.add(name);
  }

  has(name: string): boolean {
    return this.names.has(name);
  }

  add(name: string): void {
    this.names.add(name);
    this.index(name);
  }

  delete(name: string): void {
    this.names.delete(name);
    const songId = SONG_OF_NAME.exec(name)?.[1];
    if (songId !== undefined) this.bySong.get(songId)?.delete(name);
  }

  /** The song's backups beyond the newest `keep`. */
  beyond(songId: string, keep: number): string[] {
    return backupsNewestFirst([...(this.bySong.get(songId) ?? [])], songId).slice(keep);
  }
}

/** One backup of a run: the song and its file's text, made when the file is written. */
export interface BackupFile {
  songId: string;
  title: string;
  text: () => string;
}

/** Files written at once: a few descriptors open, enough to keep the thread pool busy. */
const GROUP = 32;

function describe(error: unknown, folder: string): string {
  const code = (error as NodeJS.ErrnoException | null)?.code;
  switch (code) {
    case 'EACCES':
    case 'EPERM':
    case 'EROFS':
      return `The backup folder ${folder} cannot be written to (permission denied). Choose another folder.`;
    case 'ENOSPC':
    case 'EDQUOT':
      return `The disk that holds ${folder} is full. Free some space or choose another folder.`;
    case 'ENOTDIR':
    case 'EEXIST':
      return `${folder} is a file, not a folder. Choose a folder for the backups.`;
    case 'ENOENT':
      return `The backup folder ${folder} cannot be made there. Choose another folder.`;
    default:
      return `The backup could not be written to ${folder}: ${error instanceof Error ? error.message : String(error)}`;
  }
}

/**
 * Makes the folder and its missing parents one level at a time: Node's recursive mkdir never returns for a path
 * under /proc, and a request must not hang the service.
 */
function makeFolder(folder: string): void {
  try {
    if (statSync(folder).isDirectory()) return;
    throw Object.assign(new Error('not a folder'), { code: 'ENOTDIR' });
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'ENOENT') throw error;
  }
  const parent = dirname(folder);
  if (parent === folder) throw Object.assign(new Error('no such folder'), { code: 'ENOENT' });
  makeFolder(parent);
  mkdirSync(folder);
}

/** The name a backup has while it is written; one left over is from a run that was killed. */
const HALF_WRITTEN = /^\.versari-backup-[0-9a-f]{12}\.tmp$/;

/**
 * Removes the backups a killed run left half-written in the folder. Runs into one folder take turns (the
 * backups' store queues them), so none found here is still being written by this service.
 */
export function removeHalfWritten(folder: string): void {
  let names: string[];
  try {
    names = readdirSync(folder);
  } catch {
    // No folder (yet), or none that can be read: nothing of ours to remove.
    return;
  }
  for (const name of names) {
    if (!HALF_WRITTEN.test(name)) continue;
    try {
      unlinkSync(join(folder, name));
    } catch {
      // Gone already, or not ours to remove after all; the next run tries again.
    }
  }
}

async function removeQuietly(path: string): Promise<void> {
  try {
    await unlink(path);
  } catch {
    // It was never made, or is gone already.
  }
}

export class LocalBackupFolder {
  private constructor(
    readonly path: string,
    private readonly listing: BackupListing,
  ) {}

  /** The folder, made when missing; a path that is not absolute, or that is a file, is refused. */
  static async open(path: string): Promise<LocalBackupFolder> {
    if (!isAbsolute(path)) {
      throw new BackupFailure(
        `The backup folder must be a full path, such as /home/you/Backups, not "${path}".`,
      );
    }
    const folder = normalize(path);
    try {
      makeFolder(folder);
    } catch (error) {
      throw new BackupFailure(describe(error, folder));
    }
    removeHalfWritten(folder);
    let names: string[];
    try {
      names = await readdir(folder);
    } catch (error) {
      throw new BackupFailure(describe(error, folder));
    }
    return new LocalBackupFolder(folder, new BackupListing(names));
  }

  /**
   * Writes one backup of each song, in order, and removes each song's backups beyond the newest `keep`; `written`
   * hears of the files that took their names, a group at a time. The first file that cannot be written ends the
   * run with a BackupFailure, after the ones before it were written; none after it is.
   */
  async writeAll(
    files: readonly BackupFile[],
    at: Date,
    keep: number,
    written: (files: readonly BackupFile[]) => void,
  ): Promise<void> {
    let placed = 0;
    try {
      for (let start = 0; start < files.length; start += GROUP) {
        const group = files.slice(start, start + GROUP);
        // Each file's data is on the disk before it takes its name: a crash leaves it half-written under a
        // temporary name only, which the next run removes.
        const made = await Promise.allSettled(group.map((file) => this.writeTemporary(file.text())));
        const failedAt = made.findIndex((result) => result.status === 'rejected');
        const good = failedAt === -1 ? group.length : failedAt;
        const done: BackupFile[] = [];
        // The files before the first that failed still take their names, as they would one at a time.
        let failure: unknown = null;
        for (let i = 0; i < made.length; i++) {
          const result = made[i] as PromiseSettledResult<string>;
          if (result.status !== 'fulfilled') continue;
          if (i >= good || failure !== null) {
            await removeQuietly(result.value);
            continue;
          }
          const file = group[i] as BackupFile;
          try {
            await this.place(result.value, file, at);
          } catch (error) {
            failure = error;
            await removeQuietly(result.value);
            continue;
          }
          done.push(file);
        }
        if (failure === null && failedAt !== -1) failure = (made[failedAt] as PromiseRejectedResult).reason;
        placed += done.length;
        await Promise.all(done.map((file) => this.prune(file.songId, keep)));
        written(done);
        if (failure !== null) throw new BackupFailure(describe(failure, this.path));
      }
    } finally {
      if (placed > 0) await this.syncFolder();
    }
  }

  /** The text in a new file of the form HALF_WRITTEN, synced; answers its path. */
  private async writeTemporary(text: string): Promise<string> {
    const temporary = join(this.path, `.versari-backup-${randomBytes(6).toString('hex')}.tmp`);
    const handle = await open(temporary, 'wx', 0o644);
    try {
      await handle.writeFile(text);
      await handle.sync();
    } catch (error) {
      await handle.close().catch(() => undefined);
      await removeQuietly(temporary);
      throw error;
    }
    await handle.close();
    return temporary;
  }

  /** Gives the written file the first backup name of the song and time that nothing in the folder has. */
  private async place(temporary: string, file: BackupFile, at: Date): Promise<void> {
    for (let n = 0; ; n += 1) {
      const name = backupFileName(file.title, file.songId, at, n);
      if (this.listing.has(name)) continue;
      try {
        // A file another program put there since the folder was read.
        await stat(join(this.path, name));
        this.listing.add(name);
        continue;
      } catch {
        // Free.
      }
      await rename(temporary, join(this.path, name));
      this.listing.add(name);
      return;
    }
  }

  /** The new names, on the disk: once per run, where the folder can be opened for it. */
  private async syncFolder(): Promise<void> {
    try {
      const handle = await open(this.path, 'r');
      try {
        await handle.sync();
      } finally {
        await handle.close();
      }
    } catch {
      // Some systems cannot sync a folder; each file's own data is synced already.
    }
  }

  private async prune(songId: string, keep: number): Promise<void> {
    // Retention never stops a backup that was written: a file that cannot be removed waits for the next run.
    for (const name of this.listing.beyond(songId, keep)) {
      try {
        await unlink(join(this.path, name));
        this.listing.delete(name);
      } catch {
        // See above.
      }
    }
  }
}
