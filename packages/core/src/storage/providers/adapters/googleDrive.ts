// Google Drive API v3: names need not be unique there, so a folder the picker has listed is addressed by its id;
// a path alone is followed name by name from the top ("root").
import { z } from 'zod';

import { MAX_LISTING_PAGES, TOP_LEVEL_DELETE, pathNames, refuseTopLevel } from './folderPath';
import {
  adapterFetch,
  bodyText,
  type AdapterOptions,
  type FolderEntry,
  type StorageAdapter,
} from './storageAdapter';

const FOLDER_MIME = 'application/vnd.google-apps.folder';

const fileList = z.object({
  files: z.array(
    z.object({ id: z.string(), name: z.string(), mimeType: z.string().optional() }).passthrough(),
  ),
  nextPageToken: z.string().optional(),
});
const createdFile = z.object({ id: z.string(), name: z.string().optional() }).passthrough();

/** A name inside a single-quoted query literal. */
const quoted = (text: string) => `'${text.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;

export function createGoogleDriveAdapter(options: AdapterOptions): StorageAdapter {
  if (!options.accessToken) throw new Error('Google Drive: accessToken is required');
  const send = adapterFetch(options);
  const base = `${options.apiBase}/drive/v3`;
  const auth = { authorization: `Bearer ${options.accessToken}` };
  const files = (query: [string, string][]) =>
    send(`${base}/files?${new URLSearchParams(query)}`, { headers: auth });

  /** Up to two folders of the name: enough to tell a unique one from a name shared by several. */
  const findFolders = async (name: string, parent: string): Promise<string[]> => {
    const response = await files([
      [
        'q',
        `name = ${quoted(name)} and ${quoted(parent)} in parents and mimeType = '${FOLDER_MIME}' and trashed = false`,
      ],
      ['fields', 'files(id,name)'],
      ['pageSize', '2'],
    ]);
    if (!response.ok)
      throw new Error(`Google Drive folder search failed [${response.status}]: ${response.statusText}`);
    return fileList.parse(await response.json()).files.map((file) => file.id);
  };

  /**
   * The folder's id, or null when one of its names is missing. Where a name is shared, a listing takes the
   * first folder; a deletion refuses, since it could remove the wrong one.
   */
  const resolve = async (names: string[], shared: 'first' | 'refuse'): Promise<string | null> => {
    let parent = 'root';
    for (const name of names) {
      const [id, other] = await findFolders(name, parent);
      if (id === undefined) return null;
      if (other !== undefined && shared === 'refuse') {
        throw new Error(
          `Google Drive holds more than one folder named "${name}" there, so the path does not say which to delete. Delete it from the folder list.`,
        );
      }
      parent = id;
    }
    return parent;
  };

  const create = async (name: string, parent: string, failure: string): Promise<string> => {
    const response = await send(`${base}/files`, {
      method: 'POST',
      headers: { ...auth, 'content-type': 'application/json' },
      body: JSON.stringify({ name, mimeType: FOLDER_MIME, parents: [parent] }),
    });
    if (!response.ok) throw new Error(`${failure} [${response.status}]: ${await bodyText(response)}`);
    return createdFile.parse(await response.json()).id;
  };

  return {
    async listDirectories(path, folderId) {
      const names = pathNames(path);
      const parent = folderId ?? (await resolve(names, 'first'));
      if (parent === null) return [];
      const prefix = names.join('/');
      const folders: FolderEntry[] = [];
      const found: FolderEntry[] = [];
      let pageToken: string | undefined;
      for (let page = 1; ; page += 1) {
        const response = await files([
          ['q', `${quoted(parent)} in parents and trashed = false`],
          ['fields', 'nextPageToken,files(id,name,mimeType)'],
          ['pageSize', '1000'],
          ...(pageToken ? ([['pageToken', pageToken]] as [string, string][]) : []),
        ]);
        if (!response.ok) {
          throw new Error(`Google Drive listDirectories failed [${response.status}]: ${response.statusText}`);
        }
        const answer = fileList.parse(await response.json());
        for (const file of answer.files) {
          const entry = {
            id: file.id,
            name: file.name,
            path: prefix === '' ? file.name : `${prefix}/${file.name}`,
          };
          if (file.mimeType === FOLDER_MIME) folders.push(entry);
          else found.push({ ...entry, isFile: true });
        }
        pageToken = answer.nextPageToken;
        if (!pageToken || page >= MAX_LISTING_PAGES) return [...folders, ...found];
      }
    },

    async createDirectory(path, parentId) {
      const names = pathNames(path);
      const name = names.pop() ?? '';
      let parent = parentId ?? 'root';
      for (const step of parentId === undefined ? names : []) {
        parent =
          (await findFolders(step, parent))[0] ??
          (await create(step, parent, 'Google Drive createDirectory (intermediate) failed'));
      }
      const id = await create(name, parent, 'Google Drive createDirectory failed');
      return { id, name, path };
    },

    async deleteDirectory(path, folderId) {
      refuseTopLevel(path);
      if (folderId === 'root') throw new Error(TOP_LEVEL_DELETE);
      const id = folderId ?? (await resolve(pathNames(path), 'refuse'));
      if (id === null) return;
      const response = await send(`${base}/files/${encodeURIComponent(id)}`, {
        method: 'DELETE',
        headers: auth,
      });
      if (response.ok || response.status === 404) return;
      throw new Error(`Google Drive deleteDirectory failed [${response.status}]: ${response.statusText}`);
    },
  };
}
