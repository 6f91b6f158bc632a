// Backups into a folder on this computer: one song file per song and run, named after the song and its id, the
// newest `keep` of each song kept. Only files of that exact form are ever removed, so a folder the user shares
// with other files loses nothing else; a new file is complete before it takes its name, so a failed run (a full
// disk) leaves no half-written backup and every earlier one untouched.
import { randomBytes } from 'node:crypto';
import {
  closeSync,
  fsyncSync,
  mkdirSync,
  openSync,
  readdirSync,
  renameSync,
  statSync,
  unlinkSync,
  writeSync,
} from 'node:fs';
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
 * Removes the backups a killed run left half-written in the folder. Writing one never yields to another request,
 * so none found here is still being written by this service.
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

export class LocalBackupFolder {
  private constructor(readonly path: string) {}

  /** The folder, made when missing; a path that is not absolute, or that is a file, is refused. */
  static open(path: string): LocalBackupFolder {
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
    return new LocalBackupFolder(folder);
  }

  /** Writes one backup of the song, then removes its backups beyond the newest `keep`; returns the file's path. */
  write(songId: string, title: string, text: string, at: Date, keep: number): string {
    // Of the form HALF_WRITTEN.
    const temporary = join(this.path, `.versari-backup-${randomBytes(6).toString('hex')}.tmp`);
    let target = '';
    try {
      const fd = openSync(temporary, 'wx', 0o644);
      try {
        writeSync(fd, text);
        fsyncSync(fd);
      } finally {
        closeSync(fd);
      }
      for (let n = 0; ; n += 1) {
        target = join(this.path, backupFileName(title, songId, at, n));
        try {
          statSync(target);
        } catch {
          break;
        }
      }
      renameSync(temporary, target);
    } catch (error) {
      try {
        unlinkSync(temporary);
      } catch {
        // It was never made, or is gone already.
      }
      throw new BackupFailure(describe(error, this.path));
    }
    this.prune(songId, keep);
    return target;
  }

  /** The song's backups in this folder, newest first. */
  backupsOf(songId: string): string[] {
    return backupsNewestFirst(readdirSync(this.path), songId);
  }

  private prune(songId: string, keep: number): void {
    // Retention never stops a backup that was written: a file that cannot be removed waits for the next run.
    try {
      for (const name of this.backupsOf(songId).slice(keep)) {
        try {
          unlinkSync(join(this.path, name));
        } catch {
          // See above.
        }
      }
    } catch {
      // The folder could not be listed; the same.
    }
  }
}
