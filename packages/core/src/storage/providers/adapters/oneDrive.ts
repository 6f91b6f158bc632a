// Microsoft Graph: the user's drive addressed by path. Every name in a path is percent-encoded, so that "#", "?",
// "%" and ":" in a folder's name never aim a call at another item.
import { z } from 'zod';

import { MAX_LISTING_PAGES, pathNames, refuseTopLevel } from './folderPath';
import {
  adapterFetch,
  bodyText,
  type AdapterOptions,
  type StorageAdapter,
  type FolderEntry,
} from './storageAdapter';

const SELECT = '$select=id,name,folder,file,parentReference';

const listing = z.object({
  value: z.array(
    z
      .object({
        id: z.string(),
        name: z.string(),
        folder: z.unknown().optional(),
        file: z.unknown().optional(),
        parentReference: z.object({ path: z.string().optional() }).passthrough().optional(),
      })
      .passthrough(),
  ),
  '@odata.nextLink': z.string().optional(),
});

const created = z.object({ id: z.string(), name: z.string() }).passthrough();

/** "/root:/a/b:" for the names a, b. */
const itemPath = (names: string[]) => `/root:/${names.map(encodeURIComponent).join('/')}:`;

export function createOneDriveAdapter(options: AdapterOptions): StorageAdapter {
  if (!options.accessToken) throw new Error('OneDrive: accessToken is required');
  const send = adapterFetch(options);
  const base = `${options.apiBase}/v1.0/me/drive`;
  const apiOrigin = new URL(options.apiBase).origin;
  const auth = { authorization: `Bearer ${options.accessToken}` };

  return {
    async listDirectories(path) {
      const names = pathNames(path);
      let url: string | undefined =
        names.length === 0
          ? `${base}/root/children?${SELECT}`
          : `${base}${itemPath(names)}/children?${SELECT}`;
      const folders: FolderEntry[] = [];
      const files: FolderEntry[] = [];
      for (let page = 1; url !== undefined; page += 1) {
        const response = await send(url, { headers: auth });
        if (response.status === 404) return [];
        if (!response.ok) {
          throw new Error(`OneDrive listDirectories failed [${response.status}]: ${response.statusText}`);
        }
        const answer = listing.parse(await response.json());
        for (const item of answer.value) {
          const parent = (item.parentReference?.path ?? '').replace('/drive/root:', '');
          const entry = { id: item.id, name: item.name, path: `${parent}/${item.name}` };
          if (item.folder !== undefined && item.folder !== null) folders.push(entry);
          else if (item.file !== undefined && item.file !== null) files.push({ ...entry, isFile: true });
        }
        const next = answer['@odata.nextLink'];
        // The token goes only to the API it was issued for.
        url = next && page < MAX_LISTING_PAGES && new URL(next).origin === apiOrigin ? next : undefined;
      }
      return [...folders, ...files];
    },

    async createDirectory(path) {
      const names = pathNames(path);
      const name = names.pop() ?? '';
      const parent = names.length === 0 ? `${base}/root/children` : `${base}${itemPath(names)}/children`;
      const response = await send(parent, {
        method: 'POST',
        headers: { ...auth, 'content-type': 'application/json' },
        body: JSON.stringify({ name, folder: {}, '@microsoft.graph.conflictBehavior': 'rename' }),
      });
      if (!response.ok) {
        throw new Error(`OneDrive createDirectory failed [${response.status}]: ${await bodyText(response)}`);
      }
      const answer = created.parse(await response.json());
      return { id: answer.id, name: answer.name, path };
    },

    async deleteDirectory(path) {
      refuseTopLevel(path);
      const response = await send(`${base}${itemPath(pathNames(path))}`, { method: 'DELETE', headers: auth });
      if (response.ok || response.status === 404) return;
      throw new Error(`OneDrive deleteDirectory failed [${response.status}]: ${response.statusText}`);
    },
  };
}
