export interface FolderEntry {
  id: string;
  name: string;
  path: string;
  isRoot?: boolean;
  /** A file in the folder (a backup, say): shown in a listing, never entered. */
  isFile?: boolean;
}

/**
 * The folder operations of one connected drive. Where a drive allows two folders of one name (Google Drive), a
 * path alone can name either: the optional id, from a listing, says which folder is meant. Drives whose paths are
 * unique go by the path.
 */
export interface StorageAdapter {
  /** The folders and, after them, the files in the folder; `folderId`: its id, when known. */
  listDirectories(path?: string, folderId?: string): Promise<FolderEntry[]>;
  /** `parentId`: the id of the folder the new one goes in, when known. */
  createDirectory(path: string, parentId?: string): Promise<FolderEntry>;
  /** Removes the folder with its contents; a folder that is not there counts as removed. */
  deleteDirectory(path: string, folderId?: string): Promise<void>;
}

export interface AdapterOptions {
  accessToken: string;
  /** The API's origin (and path prefix). */
  apiBase: string;
  fetch?: typeof fetch;
}

export function adapterFetch(options: AdapterOptions): typeof fetch {
  return options.fetch ?? ((input, init) => globalThis.fetch(input, init));
}

export async function bodyText(response: Response): Promise<string> {
  return response.text().catch(() => '');
}
