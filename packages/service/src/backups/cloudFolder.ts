// Backups into a folder of a cloud drive: the same song files, names and retention as a folder on this computer.
// The service holds no connection of its own: each request brings the page's current access token, which is
// used for that request only and kept nowhere.
import { setImmediate as nextTurn } from 'node:timers/promises';

import { BackupFailure, backupFileName, BackupListing, type BackupFile } from './localFolder.js';

export const CLOUD_PROVIDER_LABELS: Readonly<Record<string, string>> = {
  dropbox: 'Dropbox',
  onedrive: 'Microsoft OneDrive',
  'google-drive': 'Google Drive',
  icloud: 'iCloud Drive',
};

/** One folder of a drive, as backups use it. */
export interface DriveFolder {
  /** The names of the files directly in the folder. */
  fileNames(): string[];
  writeFile(name: string, text: string): void;
  /** Removes the file of that name; one that is gone already counts as removed. */
  removeFile(name: string): void;
}

/** The drives this service can write to. */
export interface CloudDrives {
  /**
   * The folder at the "/"-separated path in the drive the token opens (the top of the drive for an empty path),
   * made when missing. Throws a `BackupFailure` saying why when it cannot.
   */
  openFolder(provider: string, accessToken: string | undefined, path: string): DriveFolder;
}

const labelOf = (provider: string) => CLOUD_PROVIDER_LABELS[provider] ?? provider;

/** The drives of a service that reaches none: every cloud backup fails and says so. */
export const NO_CLOUD_DRIVES: CloudDrives = {
  openFolder(provider) {
    throw new BackupFailure(
      `This service cannot reach ${labelOf(provider)}, so no backup was made there. Choose "Local folder" as the backup provider in Settings > Sync & Backup.`,
    );
  },
};

export class CloudBackupFolder {
  /** The folder's file names, read once: a request writes every song of an account into the one folder. */
  private listing: BackupListing | null = null;

  constructor(
    private readonly folder: DriveFolder,
    private readonly label: string,
  ) {}

  private fileNames(): BackupListing {
    this.listing ??= new BackupListing(this.folder.fileNames());
    return this.listing;
  }

  static open(drives: CloudDrives, provider: string, accessToken: string | undefined, path: string) {
    if (provider === 'icloud') {
      throw new BackupFailure(
        'iCloud Drive cannot be reached from this computer, so no backup was made there. Choose another backup provider in Settings > Sync & Backup.',
      );
    }
    return new CloudBackupFolder(drives.openFolder(provider, accessToken, path), labelOf(provider));
  }

  /**
   * Writes one backup of each song, in order, as `write` does; `written` hears of each file written. Other
   * requests are answered between two songs. The first that cannot be written ends the run.
   */
  async writeAll(
    files: readonly BackupFile[],
    at: Date,
    keep: number,
    written: (files: readonly BackupFile[]) => void,
  ): Promise<void> {
    for (const file of files) {
      this.write(file.songId, file.title, file.text(), at, keep);
      written([file]);
      await nextTurn();
    }
  }

  /** Writes one backup of the song under a name not taken yet, then removes its backups beyond the newest `keep`. */
  private write(songId: string, title: string, text: string, at: Date, keep: number): string {
    let name = '';
    try {
      const taken = this.fileNames();
      for (let n = 0; ; n += 1) {
        name = backupFileName(title, songId, at, n);
        if (!taken.has(name)) break;
      }
      this.folder.writeFile(name, text);
      taken.add(name);
    } catch (error) {
      if (error instanceof BackupFailure) throw error;
      throw new BackupFailure(
        `The backup could not be written to ${this.label}: ${error instanceof Error ? error.message : String(error)}`,
      );
    }
    // Retention never stops a backup that was written: a file that cannot be removed waits for the next run.
    try {
      const names = this.fileNames();
      for (const old of names.beyond(songId, keep)) {
        this.folder.removeFile(old);
        names.delete(old);
      }
    } catch {
      // See above.
    }
    return name;
  }
}
