// The stand-ins' drives as the service's backups write to them: the drive is the one the access token opens, as
// it would be for a call to the provider's own API, and names match as each provider matches them.
import { BackupFailure } from '../backups/localFolder.js';
import type { CloudDrives, DriveFolder } from '../backups/cloudFolder.js';
import { FolderLimit, ROOT_ID, type FolderTree } from './folders.js';

export interface StandInDrives {
  /** The drive the token opens, or null when the provider has no stand-in or the token is not a live one. */
  treeFor(provider: string, accessToken: string): FolderTree | null;
  labelOf(provider: string): string | null;
}

const CONNECT = 'Settings > Sync & Backup';

/** The names of a folder path as the page's folder picker reads them: "." and ".." as a file system takes them. */
function folderNames(path: string): string[] {
  const names: string[] = [];
  for (const name of path.split('/')) {
    if (name === '..') names.pop();
    else if (name !== '' && name !== '.') names.push(name);
  }
  return names;
}

/** The work, with a folder's bound it meets told as a backup that could not be made. */
function within<T>(label: string, work: () => T): T {
  try {
    return work();
  } catch (error) {
    if (error instanceof FolderLimit)
      throw new BackupFailure(
        `${error.message} No backup was made in ${label}. Choose another folder for the backups.`,
      );
    throw error;
  }
}

export function standInBackupDrives(standIns: StandInDrives): CloudDrives {
  return {
    openFolder(provider, accessToken, path) {
      const label = standIns.labelOf(provider);
      if (label === null) throw new BackupFailure(`This service cannot reach "${provider}".`);
      if (!accessToken) {
        throw new BackupFailure(`${label} is not connected. Connect it in ${CONNECT}, then back up again.`);
      }
      const tree = standIns.treeFor(provider, accessToken);
      if (!tree) {
        throw new BackupFailure(
          `The connection to ${label} has ended or was refused. Connect it again in ${CONNECT}, then back up again.`,
        );
      }
      // Dropbox matches names without regard to case; Google Drive and the Graph stand-in match them exactly.
      const ignoreCase = provider === 'dropbox';
      const same = (a: string, b: string) => (ignoreCase ? a.toLowerCase() === b.toLowerCase() : a === b);
      let folderId = ROOT_ID;
      const walked: string[] = [];
      for (const name of folderNames(path)) {
        walked.push(name);
        const named = tree.children(folderId).filter((item) => same(item.name, name));
        // Where Google Drive holds two folders of a name, the first is the one the folder picker opens.
        const folder = named.find((item) => item.kind === 'folder');
        if (!folder && named.length > 0) {
          throw new BackupFailure(
            `"${walked.join('/')}" in ${label} is a file, not a folder. Choose a folder for the backups.`,
          );
        }
        folderId = (folder ?? within(label, () => tree.create(folderId, name))).id;
      }
      const files = () => tree.children(folderId).filter((item) => item.kind === 'file');
      const folder: DriveFolder = {
        fileNames: () => files().map((item) => item.name),
        writeFile: (name, text) => void within(label, () => tree.createFile(folderId, name, text)),
        removeFile: (name) => {
          for (const item of files()) if (item.name === name) tree.remove(item.id);
        },
      };
      return folder;
    },
  };
}
