// The desktop application's update endpoint:
//   GET /api/desktop/update/{target}/{arch}/{version}?bundle=…   204, or the newest release's manifest
//   GET /api/desktop/update/packages/{version}/{file}            a package of that release
import { createReadStream } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';

import { isVersion } from '../clientVersion.js';
import { newestRelease, packageFile, withPackageAddresses } from './releases.js';

export const UPDATE_PATH = '/api/desktop/update/';
const PACKAGES = 'packages';
/** The one platform this application is built for. */
const PLATFORM = { target: 'linux', arch: 'x86_64' };

function json(res: ServerResponse, status: number, body: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store' });
  res.end(JSON.stringify(body));
}

function segments(pathname: string): string[] | null {
  try {
    return pathname.slice(UPDATE_PATH.length).split('/').map(decodeURIComponent);
  } catch {
    return null;
  }
}

/** Answers the request when it is one of the update endpoint's; false otherwise. */
export async function serveUpdate(
  req: IncomingMessage,
  res: ServerResponse,
  url: URL,
  releasesDir: string | null,
  baseUrl: string,
): Promise<boolean> {
  if (!url.pathname.startsWith(UPDATE_PATH)) return false;
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    json(res, 405, { error: 'Only GET is answered here.' });
    return true;
  }
  const parts = segments(url.pathname);
  if (parts?.length === 3 && parts[0] === PACKAGES) {
    const file = await packageFile(releasesDir, parts[1]!, parts[2]!);
    if (!file) {
      json(res, 404, { error: 'No such package.' });
      return true;
    }
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'content-length': String(file.size),
      'cache-control': 'no-store',
    });
    if (req.method === 'HEAD') {
      res.end();
      return true;
    }
    const stream = createReadStream(file.path);
    stream.on('error', () => res.destroy());
    stream.pipe(res);
    return true;
  }
  if (parts?.length !== 3) {
    json(res, 404, { error: 'Not found' });
    return true;
  }
  const [target, arch, version] = parts as [string, string, string];
  if (!isVersion(version)) {
    json(res, 400, { error: `"${version}" is not a version like 0.1.5.` });
    return true;
  }
  const release =
    target === PLATFORM.target && arch === PLATFORM.arch ? await newestRelease(releasesDir, version) : null;
  if (!release) {
    res.writeHead(204, { 'cache-control': 'no-store' });
    res.end();
    return true;
  }
  json(res, 200, withPackageAddresses(release, `${baseUrl}${UPDATE_PATH}${PACKAGES}`));
  return true;
}
