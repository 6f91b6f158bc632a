import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';

import { createHTTPHandler } from '@trpc/server/adapters/standalone';

import { clientVersionFromHeader, isVersion } from './clientVersion.js';
import { applyCors, type CorsPolicy } from './cors.js';
import { appRouter } from './routers/_app.js';
import type { Clock, Services } from './services.js';
import { createServices } from './wiring.js';

export const MAX_HEADER_BYTES = 64 * 1024;
export const MAX_BODY_BYTES = 8 * 1024 * 1024;
const TRPC_PATH = '/api/trpc/';

export interface ServiceOptions {
  /** Port to bind on 127.0.0.1; 0 picks a free one. */
  port: number;
  clock?: Clock;
  /** Clients below this version are told to update; null or absent lets every version in. */
  minClientVersion?: string | null;
  /** Origins allowed to call besides the application's own. */
  corsOrigins?: readonly string[];
  /** Enables the /test/ hooks and admits loopback origins; never on in a normal run. */
  testHooks?: boolean;
}

function sendJson(res: ServerResponse, status: number, body: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store' });
  res.end(JSON.stringify(body));
}

function bearerToken(req: IncomingMessage): string | null {
  const header = req.headers.authorization;
  if (!header) return null;
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  return match?.[1] ?? null;
}

function buildHandler(services: Services, cors: CorsPolicy) {
  const trpc = createHTTPHandler({
    router: appRouter,
    basePath: TRPC_PATH,
    maxBodySize: MAX_BODY_BYTES,
    allowMethodOverride: false,
    createContext: ({ req }) => {
      const header = req.headers['x-versari-client'];
      return {
        services,
        token: bearerToken(req),
        clientVersion: clientVersionFromHeader(Array.isArray(header) ? header[0] : header),
      };
    },
    // tRPC sets its own Vary; the answer depends on the origin too.
    responseMeta: () => ({ headers: { 'cache-control': 'no-store', vary: 'Origin, trpc-accept, accept' } }),
    onError: ({ error, path }) => {
      // Only the procedure and the code: inputs, tokens and bodies stay out of the log.
      if (error.code === 'INTERNAL_SERVER_ERROR') console.error(`[service] ${path ?? '?'} failed:`, error.cause ?? error);
    },
  });

  return (req: IncomingMessage, res: ServerResponse): void => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (!applyCors(req, res, cors)) return;
    if (url.pathname.startsWith(TRPC_PATH)) {
      trpc(req, res);
      return;
    }
    if (req.method === 'GET' && url.pathname === '/healthz') {
      sendJson(res, 200, { status: 'ok' });
      return;
    }
    sendJson(res, 404, { error: 'Not found' });
  };
}

/** Starts the service on the loopback interface and resolves once it listens. */
export function startService(options: ServiceOptions): Promise<Server> {
  const min = options.minClientVersion ?? null;
  if (min !== null && !isVersion(min)) {
    return Promise.reject(new Error(`The minimum client version "${min}" is not a version like 0.1.5.`));
  }
  const services = createServices({
    clock: options.clock ?? { now: () => Date.now() },
    settings: { minClientVersion: min },
  });
  const cors: CorsPolicy = { extraOrigins: options.corsOrigins ?? [], allowLoopback: options.testHooks === true };
  const server = createServer({ maxHeaderSize: MAX_HEADER_BYTES }, buildHandler(services, cors));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}
