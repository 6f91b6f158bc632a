// The part of Dropbox API v2 the page uses: listings (continued by cursor), folder creation, deletion, and the
// download of a file from the content host. Paths are matched without regard to case, as Dropbox does.
import type { IncomingMessage, ServerResponse } from 'node:http';

import { z } from 'zod';

import type { FolderTree } from './folders.js';
import { FolderLimit, MAX_FOLDER_DEPTH, ROOT_ID, TOO_DEEP, type FolderItem } from './folders.js';
import { readJson, sendJson } from './http.js';

const pathInput = z.object({ path: z.string() }).passthrough();
const cursorInput = z.object({ cursor: z.string() });
const cursorState = z.object({ folder: z.string(), offset: z.number().int().min(0) });

const names = (path: string) => path.split('/').filter((name) => name !== '');

function metadata(tree: FolderTree, item: FolderItem) {
  const display = `/${tree.namesOf(item.id).join('/')}`;
  return {
    '.tag': item.kind,
    id: `id:${item.id}`,
    name: item.name,
    path_lower: display.toLowerCase(),
    path_display: display,
    ...(item.kind === 'file' ? { size: item.size } : {}),
  };
}

const tooMuch = (res: ServerResponse, message: string) =>
  sendJson(
    res,
    400,
    { error_summary: 'bad_request/', error: { '.tag': 'bad_request' }, message },
    'Bad Request',
  );

const conflict = (res: ServerResponse, summary: string) =>
  sendJson(res, 409, { error_summary: summary, error: { '.tag': summary.split('/')[0] } }, 'Conflict');

export async function dropboxApi(
  req: IncomingMessage,
  res: ServerResponse,
  route: string,
  tree: FolderTree,
  pageSize: number,
): Promise<void> {
  const body = await readJson(req);
  const page = (folder: string, offset: number) => {
    const items = tree.children(folder, offset, pageSize + 1);
    const more = items.length > pageSize;
    const cursor = Buffer.from(JSON.stringify({ folder, offset: offset + pageSize })).toString('base64url');
    sendJson(res, 200, {
      entries: items.slice(0, pageSize).map((item) => metadata(tree, item)),
      cursor,
      has_more: more,
    });
  };
  const bad = () => sendJson(res, 400, { error_summary: 'bad_request/' }, 'Bad Request');
  switch (route) {
    case '/files/list_folder': {
      const input = pathInput.safeParse(body);
      if (!input.success) return bad();
      const folder = tree.resolve(names(input.data.path), true);
      if (!folder) return conflict(res, 'path/not_found/..');
      if ('kind' in folder && folder.kind !== 'folder') return conflict(res, 'path/not_folder/..');
      return page(folder.id, 0);
    }
    case '/files/list_folder/continue': {
      const input = cursorInput.safeParse(body);
      if (!input.success) return bad();
      let state: z.infer<typeof cursorState>;
      try {
        state = cursorState.parse(JSON.parse(Buffer.from(input.data.cursor, 'base64url').toString('utf8')));
      } catch {
        return conflict(res, 'reset/..');
      }
      if (!tree.exists(state.folder)) return conflict(res, 'path/not_found/..');
      return page(state.folder, state.offset);
    }
    case '/files/create_folder_v2': {
      const input = pathInput.safeParse(body);
      if (!input.success) return bad();
      const wanted = names(input.data.path);
      if (wanted.length === 0) return conflict(res, 'path/malformed_path/..');
      if (wanted.length > MAX_FOLDER_DEPTH) return tooMuch(res, TOO_DEEP);
      try {
        // Missing parents are made on the way, as Dropbox does.
        let parent = ROOT_ID;
        for (const name of wanted.slice(0, -1)) {
          const found = tree.find(parent, name, true) ?? tree.create(parent, name);
          if (found.kind !== 'folder') return conflict(res, 'path/conflict/file/..');
          parent = found.id;
        }
        const last = wanted[wanted.length - 1] as string;
        if (tree.find(parent, last, true)) return conflict(res, 'path/conflict/folder/..');
        return sendJson(res, 200, { metadata: metadata(tree, tree.create(parent, last)) });
      } catch (error) {
        if (error instanceof FolderLimit) return tooMuch(res, error.message);
        throw error;
      }
    }
    case '/files/delete_v2': {
      const input = pathInput.safeParse(body);
      if (!input.success) return bad();
      const item = tree.resolve(names(input.data.path), true);
      if (!item || item.id === ROOT_ID) return conflict(res, 'path_lookup/not_found/..');
      const answer = metadata(tree, item as FolderItem);
      tree.remove(item.id);
      return sendJson(res, 200, { metadata: answer });
    }
    default:
      sendJson(res, 404, { error_summary: 'unknown_endpoint/' }, 'Not Found');
  }
}

/** The content host: a file's bytes, named by the path in the Dropbox-API-Arg header, its metadata in another. */
export function dropboxContent(
  req: IncomingMessage,
  res: ServerResponse,
  route: string,
  tree: FolderTree,
): void {
  if (route !== '/files/download' || req.method !== 'POST') {
    return sendJson(res, 404, { error_summary: 'unknown_endpoint/' }, 'Not Found');
  }
  let arg: unknown;
  try {
    arg = JSON.parse(String(req.headers['dropbox-api-arg'] ?? ''));
  } catch {
    arg = undefined;
  }
  const input = pathInput.safeParse(arg);
  if (!input.success) return sendJson(res, 400, { error_summary: 'bad_request/' }, 'Bad Request');
  const item = tree.resolve(names(input.data.path), true);
  if (!item || !('kind' in item)) return conflict(res, 'path/not_found/..');
  const text = tree.content(item.id);
  if (text === null) return conflict(res, 'path/not_file/..');
  res.writeHead(200, {
    'content-type': 'application/octet-stream',
    // A header carries ASCII only: Dropbox escapes the rest as JSON does.
    'dropbox-api-result': JSON.stringify(metadata(tree, item)).replace(
      /[\u007f-\uffff]/g,
      (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
    ),
    'cache-control': 'no-store',
  });
  res.end(text);
}
