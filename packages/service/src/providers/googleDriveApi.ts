// The part of Google Drive API v3 the page uses: searches and listings by query (pages continue by token, given
// only when the fields ask for it), folder creation, deletion by id and a file's download. Names need not be
// unique.
import type { IncomingMessage, ServerResponse } from 'node:http';

import { z } from 'zod';

import type { FolderTree } from './folders.js';
import { FolderLimit, ROOT_ID, type FolderItem } from './folders.js';
import { readJson, sendEmpty, sendJson } from './http.js';

const FOLDER_MIME = 'application/vnd.google-apps.folder';
/** Files here are song files, JSON text. */
const FILE_MIME = 'application/json';

const mimeOf = (item: FolderItem) => (item.kind === 'folder' ? FOLDER_MIME : FILE_MIME);

const createInput = z.object({
  name: z.string().min(1),
  mimeType: z.literal(FOLDER_MIME),
  parents: z.array(z.string()).length(1),
});

interface Query {
  name?: string;
  parent?: string;
  folderOnly?: boolean;
}

type Token = { kind: 'text'; value: string } | { kind: 'word'; value: string };

function tokens(q: string): Token[] | null {
  const out: Token[] = [];
  let i = 0;
  while (i < q.length) {
    const c = q[i] as string;
    if (c === ' ') {
      i += 1;
    } else if (c === "'") {
      let value = '';
      i += 1;
      while (i < q.length && q[i] !== "'") {
        if (q[i] === '\\') i += 1;
        if (i >= q.length) return null;
        value += q[i];
        i += 1;
      }
      if (i >= q.length) return null;
      i += 1;
      out.push({ kind: 'text', value });
    } else {
      const match = /^(=|[A-Za-z]+)/.exec(q.slice(i));
      if (!match) return null;
      out.push({ kind: 'word', value: match[0] });
      i += match[0].length;
    }
  }
  return out;
}

/** The clauses the page writes, joined by "and"; anything else is refused. */
function parseQuery(q: string): Query | null {
  const list = tokens(q);
  if (!list) return null;
  const query: Query = {};
  let folderOnly = false;
  let untrashed = false;
  for (let i = 0; i < list.length;) {
    const [a, b, c] = [list[i], list[i + 1], list[i + 2]];
    if (!a || !b || !c) return null;
    if (a.kind === 'word' && a.value === 'name' && b.value === '=' && c.kind === 'text') query.name = c.value;
    else if (a.kind === 'text' && b.value === 'in' && c.kind === 'word' && c.value === 'parents')
      query.parent = a.value;
    else if (
      a.kind === 'word' &&
      a.value === 'mimeType' &&
      b.value === '=' &&
      c.kind === 'text' &&
      c.value === FOLDER_MIME
    )
      folderOnly = true;
    else if (
      a.kind === 'word' &&
      a.value === 'trashed' &&
      b.value === '=' &&
      c.kind === 'word' &&
      c.value === 'false'
    )
      untrashed = true;
    else return null;
    i += 3;
    if (i < list.length) {
      if (list[i]?.kind !== 'word' || list[i]?.value !== 'and') return null;
      i += 1;
    }
  }
  query.folderOnly = folderOnly;
  return untrashed && query.parent !== undefined ? query : null;
}

const invalid = (res: ServerResponse, message: string) =>
  sendJson(res, 400, { error: { code: 400, message, status: 'INVALID_ARGUMENT' } }, 'Bad Request');
const notFound = (res: ServerResponse) =>
  sendJson(res, 404, { error: { code: 404, message: 'File not found.', status: 'NOT_FOUND' } }, 'Not Found');

export async function googleDriveApi(
  req: IncomingMessage,
  res: ServerResponse,
  url: URL,
  rest: string,
  tree: FolderTree,
  pageSize: number,
): Promise<void> {
  if (rest === '/files' && req.method === 'GET') {
    const query = parseQuery(url.searchParams.get('q') ?? '');
    if (!query) return invalid(res, 'Invalid Value');
    const asked = Number(url.searchParams.get('pageSize') ?? '100');
    const size = Math.min(Number.isInteger(asked) && asked > 0 ? asked : 100, pageSize);
    const token = Number(url.searchParams.get('pageToken') ?? '0');
    const offset = Number.isInteger(token) && token >= 0 ? token : 0;
    const parent = query.parent as string;
    const matching = tree.exists(parent)
      ? tree
          .children(parent)
          .filter(
            (item) =>
              (query.name === undefined || item.name === query.name) &&
              (!query.folderOnly || item.kind === 'folder'),
          )
      : [];
    const shown = matching.slice(offset, offset + size);
    const more = offset + size < matching.length;
    const fields = url.searchParams.get('fields') ?? '';
    return sendJson(res, 200, {
      files: shown.map((item) => ({
        id: item.id,
        name: item.name,
        ...(fields.includes('mimeType') ? { mimeType: mimeOf(item) } : {}),
        ...(fields.includes('size') && item.kind === 'file' ? { size: String(item.size) } : {}),
      })),
      ...(more && fields.includes('nextPageToken') ? { nextPageToken: String(offset + size) } : {}),
    });
  }
  if (rest === '/files' && req.method === 'POST') {
    const input = createInput.safeParse(await readJson(req));
    if (!input.success) return invalid(res, 'Invalid folder');
    const parent = input.data.parents[0] as string;
    if (!tree.exists(parent)) return notFound(res);
    let item;
    try {
      item = tree.create(parent, input.data.name);
    } catch (error) {
      if (!(error instanceof FolderLimit)) throw error;
      return invalid(res, error.message);
    }
    return sendJson(res, 200, { kind: 'drive#file', id: item.id, name: item.name, mimeType: FOLDER_MIME });
  }
  const byId = /^\/files\/([^/]+)$/.exec(rest);
  if (byId && req.method === 'GET' && url.searchParams.get('alt') === 'media') {
    let id: string;
    try {
      id = decodeURIComponent(byId[1] as string);
    } catch {
      return notFound(res);
    }
    const text = tree.content(id);
    if (text === null) return notFound(res);
    res.writeHead(200, { 'content-type': FILE_MIME, 'cache-control': 'no-store' });
    res.end(text);
    return;
  }
  if (byId && req.method === 'DELETE') {
    let id: string;
    try {
      id = decodeURIComponent(byId[1] as string);
    } catch {
      return notFound(res);
    }
    if (id === ROOT_ID || !tree.get(id)) return notFound(res);
    tree.remove(id);
    return sendEmpty(res, 204);
  }
  sendJson(res, 404, { error: { code: 404, message: 'Not found', status: 'NOT_FOUND' } }, 'Not Found');
}
