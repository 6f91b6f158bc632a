export interface FolderEntry {
  id: string;
  name: string;
  path: string;
  isRoot?: boolean;
}

/** The folder operations of one connected drive. */
export interface StorageAdapter {
  listDirectories(path?: string): Promise<FolderEntry[]>;
  createDirectory(path: string): Promise<FolderEntry>;
  /** Removes the folder with its contents; a folder that is not there counts as removed. */
  deleteDirectory(path: string): Promise<void>;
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
