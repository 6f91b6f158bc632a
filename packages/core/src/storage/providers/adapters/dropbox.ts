// Dropbox API v2: folders by path; listings continue by cursor.
import { z } from 'zod';

import { MAX_LISTING_PAGES, pathNames, refuseTopLevel } from './folderPath';
import {
  adapterFetch,
  bodyText,
  type AdapterOptions,
  type FolderEntry,
  type StorageAdapter,
} from './storageAdapter';

const listing = z.object({
  entries: z.array(
    z
      .object({ '.tag': z.string(), id: z.string(), name: z.string(), path_lower: z.string().optional() })
      .passthrough(),
  ),
  cursor: z.string().optional(),
  has_more: z.boolean().optional(),
});

const created = z.object({
  metadata: z.object({ id: z.string(), name: z.string(), path_lower: z.string().optional() }).passthrough(),
});

const errorSummary = z.object({ error_summary: z.string() }).passthrough();

const dropboxPath = (path: string | undefined) => {
  const names = pathNames(path);
  return names.length === 0 ? '' : `/${names.join('/')}`;
};

export function createDropboxAdapter(options: AdapterOptions): StorageAdapter {
  if (!options.accessToken) throw new Error('Dropbox: accessToken is required');
  const send = adapterFetch(options);
  const base = `${options.apiBase}/2`;
  const call = (route: string, body: unknown) =>
    send(`${base}${route}`, {
      method: 'POST',
      headers: { authorization: `Bearer ${options.accessToken}`, 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });

  return {
    async listDirectories(path) {
      const folders: FolderEntry[] = [];
      const files: FolderEntry[] = [];
      let response = await call('/files/list_folder', { path: dropboxPath(path), recursive: false });
      for (let page = 1; ; page += 1) {
        if (!response.ok) {
          throw new Error(`Dropbox listDirectories failed [${response.status}]: ${response.statusText}`);
        }
        const answer = listing.parse(await response.json());
        for (const entry of answer.entries) {
          const item = { id: entry.id, name: entry.name, path: entry.path_lower ?? `/${entry.name}` };
          if (entry['.tag'] === 'folder') folders.push({ ...item, isRoot: false });
          else if (entry['.tag'] === 'file') files.push({ ...item, isFile: true });
        }
        if (!answer.has_more || !answer.cursor || page >= MAX_LISTING_PAGES) return [...folders, ...files];
        response = await call('/files/list_folder/continue', { cursor: answer.cursor });
      }
    },

    async createDirectory(path) {
      const requested = dropboxPath(path);
      const response = await call('/files/create_folder_v2', { path: requested, autorename: false });
      if (!response.ok) {
        throw new Error(`Dropbox createDirectory failed [${response.status}]: ${await bodyText(response)}`);
      }
      const { metadata } = created.parse(await response.json());
      return { id: metadata.id, name: metadata.name, path: metadata.path_lower ?? requested };
    },

    async deleteDirectory(path) {
      refuseTopLevel(path);
      const response = await call('/files/delete_v2', { path: dropboxPath(path) });
      if (response.ok) return;
      const text = await bodyText(response);
      let summary = '';
      try {
        const parsed = errorSummary.safeParse(JSON.parse(text));
        if (parsed.success) summary = parsed.data.error_summary;
      } catch {
        // Not JSON: reported below with the body as it came.
      }
      if (summary.startsWith('path_lookup/not_found')) return;
      throw new Error(`Dropbox deleteDirectory failed [${response.status}]: ${text}`);
    },
  };
}
