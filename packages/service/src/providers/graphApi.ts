// The part of Microsoft Graph's drive API the page uses, and a file's download by id. An item path ends at the first ":" after "/root:" and
// each of its names is percent-decoded, as Graph reads them.
import type { IncomingMessage, ServerResponse } from 'node:http';

import { z } from 'zod';

import type { FolderTree } from './folders.js';
import { FolderLimit, ROOT_ID, type FolderItem } from './folders.js';
import { readJson, sendEmpty, sendJson } from './http.js';

const createInput = z
  .object({
    name: z.string().min(1),
    folder: z.object({}).passthrough(),
    '@microsoft.graph.conflictBehavior': z.string().optional(),
  })
  .passthrough();

const notFound = (res: ServerResponse) =>
  sendJson(res, 404, { error: { code: 'itemNotFound', message: 'Item not found' } }, 'Not Found');

/** The item addressed by "/root" or "/root:/a/b:", and what follows it ("/children" or nothing). */
function addressed(
  tree: FolderTree,
  rest: string,
): { item: ReturnType<FolderTree['resolve']>; tail: string } | null {
  if (rest === '/root' || rest.startsWith('/root/'))
    return { item: { id: ROOT_ID } as const, tail: rest.slice('/root'.length) };
  if (!rest.startsWith('/root:')) return null;
  const inner = rest.slice('/root:'.length);
  const end = inner.indexOf(':');
  const pathPart = end < 0 ? inner : inner.slice(0, end);
  const tail = end < 0 ? '' : inner.slice(end + 1);
  let names: string[];
  try {
    names = pathPart
      .split('/')
      .filter((name) => name !== '')
      .map(decodeURIComponent);
  } catch {
    return { item: null, tail };
  }
  return { item: tree.resolve(names), tail };
}

function parentPath(tree: FolderTree, parentId: string): string {
  const names = parentId === ROOT_ID ? [] : tree.namesOf(parentId);
  return names.length === 0 ? '/drive/root:' : `/drive/root:/${names.join('/')}`;
}

const asItem = (tree: FolderTree, item: FolderItem) => ({
  id: item.id,
  name: item.name,
  ...(item.kind === 'folder'
    ? { folder: { childCount: tree.count(item.id) } }
    : { file: { mimeType: 'application/octet-stream' }, size: item.size }),
  parentReference: { path: parentPath(tree, item.parentId) },
});

export async function graphApi(
  req: IncomingMessage,
  res: ServerResponse,
  url: URL,
  rest: string,
  tree: FolderTree,
  pageSize: number,
): Promise<void> {
  const content = /^\/items\/([^/]+)\/content$/.exec(rest);
  if (content && req.method === 'GET') {
    let id: string;
    try {
      id = decodeURIComponent(content[1] as string);
    } catch {
      return notFound(res);
    }
    const text = tree.content(id);
    if (text === null) return notFound(res);
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'cache-control': 'no-store' });
    res.end(text);
    return;
  }
  const target = addressed(tree, rest);
  if (!target) return notFound(res);
  const { item, tail } = target;
  if (req.method === 'GET' && tail === '/children') {
    if (!item || ('kind' in item && item.kind !== 'folder')) return notFound(res);
    const skip = Number(url.searchParams.get('$skiptoken') ?? '0');
    const offset = Number.isInteger(skip) && skip >= 0 ? skip : 0;
    const items = tree.children(item.id, offset, pageSize + 1);
    // The page follows the link as given: it must name this service as the client reached it.
    const next = new URL(`${url.pathname}${url.search}`, `http://${req.headers.host ?? '127.0.0.1'}`);
    next.searchParams.set('$skiptoken', String(offset + pageSize));
    return sendJson(res, 200, {
      value: items.slice(0, pageSize).map((child) => asItem(tree, child)),
      ...(items.length > pageSize ? { '@odata.nextLink': next.href } : {}),
    });
  }
  if (req.method === 'POST' && tail === '/children') {
    if (!item || ('kind' in item && item.kind !== 'folder')) return notFound(res);
    const input = createInput.safeParse(await readJson(req));
    if (!input.success)
      return sendJson(res, 400, { error: { code: 'invalidRequest', message: 'Bad body' } }, 'Bad Request');
    let name = input.data.name;
    if (tree.find(item.id, name)) {
      if (input.data['@microsoft.graph.conflictBehavior'] !== 'rename') {
        return sendJson(
          res,
          409,
          { error: { code: 'nameAlreadyExists', message: 'Name exists' } },
          'Conflict',
        );
      }
      // The folder's names read once: a loop of look-ups would read them once per number tried.
      const taken = new Set(tree.children(item.id).map((child) => child.name));
      let n = 1;
      while (taken.has(`${input.data.name} ${n}`)) n += 1;
      name = `${input.data.name} ${n}`;
    }
    try {
      return sendJson(res, 201, asItem(tree, tree.create(item.id, name)), 'Created');
    } catch (error) {
      if (!(error instanceof FolderLimit)) throw error;
      return sendJson(res, 400, { error: { code: 'invalidRequest', message: error.message } }, 'Bad Request');
    }
  }
  if (req.method === 'DELETE' && tail === '') {
    if (!item) return notFound(res);
    if (item.id === ROOT_ID)
      return sendJson(res, 403, { error: { code: 'accessDenied', message: 'Root' } }, 'Forbidden');
    tree.remove(item.id);
    return sendEmpty(res, 204);
  }
  sendJson(res, 405, { error: { code: 'notSupported', message: 'Not supported' } }, 'Method Not Allowed');
}
