import { createHash } from 'node:crypto';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

import type { TRPCError } from '@trpc/server';
import { fetchRequestHandler } from '@trpc/server/adapters/fetch';

import { answerBatch } from './batch.js';
import { BodyTooLarge, closeAfterAnswer, readBody } from './body.js';
import { clientVersionFromHeader, isVersion } from './clientVersion.js';
import { applyCors, type CorsPolicy } from './cors.js';
import { defaultDatabasePath, openDatabase } from './db/open.js';
import { checkJsonShape, InputTooComplex, JsonShape } from './jsonShape.js';
import { servePage } from './pages/routes.js';
import { ProviderStandIns, type ProviderStandInOptions } from './providers/standIns.js';
import { appRouter } from './routers/_app.js';
import type { AiSettings, Caller, Clock } from './services.js';
import { serveTestHook } from './testHooks.js';
import { ANSWER_BUDGET, clientTooOld, MAX_CALLS, type Context } from './trpc.js';
import type { CuratedFiles } from './lexicon/curated.js';
import type { WordData } from './lexicon/load.js';
import { startWorkerLexicon, type WorkerLexicon } from './lexicon/worker-lexicon.js';
import { serveUpdate } from './update/endpoint.js';
import { createServices, type Wiring } from './wiring.js';

/** Room for the editor's mark queries, which send every distinct word of a long song in one GET. */
export const MAX_HEADER_BYTES = 1024 * 1024;
export const MAX_BODY_BYTES = 8 * 1024 * 1024;
/** An imported project file arrives whole (its voice notes stay on the device): lyrics alone can pass 8 MiB. */
export const MAX_IMPORT_BODY_BYTES = 64 * 1024 * 1024;
/** An image for transcription may be 10 MiB, which its Base64 text makes 13,981,016 characters. */
export const MAX_TRANSCRIPTION_BODY_BYTES = 16 * 1024 * 1024;
const TRPC_PATH = '/api/trpc/';
const BODY_LIMITS: Readonly<Record<string, number>> = {
  'project.importBundle': MAX_IMPORT_BODY_BYTES,
  'ai.transcribeImage': MAX_TRANSCRIPTION_BODY_BYTES,
};

/**
 * The body a request may send, chosen before any of it is read: a larger one only for a request whose one call is
 * a procedure that needs it, from a signed-in session; anything else, a batch naming it among others included,
 * keeps the everyday limit.
 */
function bodyLimitFor(pathname: string, signedIn: () => boolean): number {
  if (!pathname.startsWith(TRPC_PATH)) return MAX_BODY_BYTES;
  const procedures = pathname.slice(TRPC_PATH.length).split(/,|%2C/i);
  const larger = procedures.length === 1 ? BODY_LIMITS[procedures[0] as string] : undefined;
  return larger !== undefined && signedIn() ? larger : MAX_BODY_BYTES;
}
/**
 * Connections one address may hold, and all together: a client keeps a few, a test of many parallel calls a few
 * hundred; beyond, a new one is closed at once, so that a program holding many cannot shut others out.
 */
export const MAX_CONNECTIONS_PER_ADDRESS = 256;
export const MAX_CONNECTIONS = 8192;
/** A request's headers must arrive within this; the whole request, body and all, within the next. */
export const HEADERS_TIMEOUT_MS = 10_000;
export const REQUEST_TIMEOUT_MS = 30_000;
/** Every answer carries the service's time (milliseconds since the epoch), so that clients can keep to it. */
export const SERVICE_TIME_HEADER = 'x-versari-time';
/** The headers tRPC gives a JSON answer, and ours. */
const ANSWER_HEADERS: readonly [string, string][] = [
  ['vary', 'trpc-accept, accept'],
  ['content-type', 'application/json'],
  ['cache-control', 'no-store'],
];
const LICENCES_PATH = `${TRPC_PATH}licenses.list`;
/** Distinct queries of the licence list whose answers are kept: the page sends one. */
const MAX_LICENCE_ANSWERS = 4;

export interface ServiceOptions {
  /** Port to bind on 127.0.0.1; 0 picks a free one. */
  port: number;
  /** The SQLite file; by default under $XDG_DATA_HOME/versari-service. */
  databasePath?: string;
  clock?: Clock;
  /** Clients below this version are told to update; null or absent lets every version in. */
  minClientVersion?: string | null;
  /** Origins allowed to call besides the application's own. */
  corsOrigins?: readonly string[];
  /** The licence list that `licenses.list` serves; absent or null serves an empty one. */
  licensesPath?: string | null;
  /** The certificate authority's private key file; by default beside the database. */
  signingKeyPath?: string | undefined;
  /** Enables the /test/ hooks and admits loopback origins; never on in a normal run. */
  testHooks?: boolean;
  /** Serves loopback stand-ins of the cloud storage providers under /providers/; off by default. */
  providerStandIns?: boolean | ProviderStandInOptions;
  /** Reads the word data; by default the process's shared copy. */
  wordData?: () => Promise<WordData>;
  /** The writing assistant's chat-completions endpoint; absent or null answers the AI procedures as not available. */
  ai?: AiSettings | null;
  /** Reads the word data as soon as the service listens, instead of at its first use. */
  warmWordData?: boolean;
  /**
   * Reads and searches the word data in a worker thread, so that other requests are answered meanwhile: true starts
   * one; a thread already started (the entry starts it before loading the rest) is used. Either ends with the server.
   */
  wordDataThread?: boolean | WorkerLexicon;
  /** The slang and figure lists to serve; by default the service's own. */
  curatedFiles?: CuratedFiles;
  /** The desktop releases the update endpoint offers (update/releases.ts); absent or null: none, always 204. */
  releasesDir?: string | null;
}

function sendJson(res: ServerResponse, status: number, body: unknown): void {
  res.writeHead(status, { 'content-type': 'application/json', 'cache-control': 'no-store' });
  res.end(JSON.stringify(body));
}

function bearerToken(header: string | null): string | null {
  if (!header) return null;
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  return match?.[1] ?? null;
}

/** The request as a Fetch Request, with its body as read already. */
async function toFetchRequest(
  req: IncomingMessage,
  url: URL,
  body: string | undefined,
  signal: AbortSignal,
): Promise<Request> {
  const headers = new Headers();
  for (const [name, value] of Object.entries(req.headers)) {
    if (value === undefined) continue;
    for (const v of Array.isArray(value) ? value : [value]) headers.append(name, v);
  }
  const method = req.method ?? 'GET';
  return new Request(url, { method, headers, signal, ...(body !== undefined ? { body } : {}) });
}

/** Aborts when the client goes away before its answer is written, so that work done on its behalf can stop. */
function abandonedSignal(res: ServerResponse): AbortSignal {
  const controller = new AbortController();
  res.once('close', () => {
    if (!res.writableEnded) controller.abort();
  });
  return controller.signal;
}

function header(req: IncomingMessage, name: string): string | null {
  const value = req.headers[name];
  return Array.isArray(value) ? value.join(', ') : (value ?? null);
}

function buildHandler(
  wiring: Wiring,
  cors: CorsPolicy,
  testHooks: boolean,
  standIns: ProviderStandIns | null,
  releases: { dir: string | null; baseUrl: () => string },
) {
  const contextFor = (req: IncomingMessage): Context => {
    const token = bearerToken(header(req, 'authorization'));
    let caller: Caller | null | undefined;
    return {
      services: wiring.services,
      token,
      caller: () => (caller ??= token ? wiring.services.accounts.authenticate(token) : null),
      clientVersion: clientVersionFromHeader(header(req, 'x-versari-client') ?? undefined),
      clientAddress: req.socket.remoteAddress ?? '',
      answerBudget: { remaining: ANSWER_BUDGET },
    };
  };
  // Only the procedure and the fault: inputs, tokens and bodies stay out of the log.
  const logFailure = (error: TRPCError, path: string | undefined): void => {
    if (error.code === 'INTERNAL_SERVER_ERROR')
      console.error(`[service] ${path ?? '?'} failed:`, error.cause ?? error);
  };
  // One write for the whole answer: the answers are small and never streamed.
  const send = (
    res: ServerResponse,
    status: number,
    headers: Iterable<[string, string]>,
    body: Buffer,
  ): void => {
    // tRPC names its own Vary headers; the answer depends on the origin too.
    for (const [name, value] of headers) res.setHeader(name, name === 'vary' ? `Origin, ${value}` : value);
    res.setHeader('content-length', body.length);
    res.setHeader(SERVICE_TIME_HEADER, String(wiring.services.clock.now()));
    res.writeHead(status);
    res.end(body);
  };

  /**
   * The licence list's answers by query, made once: the list never changes once read, and it is large. A client
   * that holds the answer already gets a 304 for its ETag.
   */
  const licenceAnswers = new Map<string, { body: Buffer; etag: string }>();
  const sendLicences = (
    req: IncomingMessage,
    res: ServerResponse,
    answer: { body: Buffer; etag: string },
  ) => {
    const headers: [string, string][] = [
      ...ANSWER_HEADERS.filter(([name]) => name !== 'cache-control'),
      ['cache-control', 'no-cache'],
      ['etag', answer.etag],
    ];
    if (header(req, 'if-none-match') === answer.etag) send(res, 304, headers, Buffer.alloc(0));
    else send(res, 200, headers, answer.body);
  };

  const trpc = async (req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> => {
    const method = req.method ?? 'GET';
    const signal = abandonedSignal(res);
    const ctx = contextFor(req);
    const licences = method === 'GET' && url.pathname === LICENCES_PATH;
    const known = licences && !clientTooOld(ctx) ? licenceAnswers.get(url.search) : undefined;
    if (known) {
      sendLicences(req, res, known);
      return;
    }
    const limit = bodyLimitFor(url.pathname, () => ctx.caller() !== null);
    // A body's shape is judged as it arrives, so that one too complex is refused before it is whole.
    const body =
      method === 'GET' || method === 'HEAD' ? undefined : await readBody(req, limit, new JsonShape());
    if (body === undefined) checkJsonShape(url.searchParams.get('input') ?? '');
    const json = (header(req, 'content-type') ?? '').toLowerCase().startsWith('application/json');
    const everyday = header(req, 'trpc-accept') === null && (method === 'GET' || (method === 'POST' && json));
    const answer = everyday ? await answerBatch(appRouter, url, method, body, ctx, logFailure, signal) : null;
    if (answer && licences && answer.status === 200 && licenceAnswers.size < MAX_LICENCE_ANSWERS) {
      const body = Buffer.from(answer.body);
      const made = { body, etag: `"${createHash('sha256').update(body).digest('base64url')}"` };
      licenceAnswers.set(url.search, made);
      sendLicences(req, res, made);
      return;
    }
    if (answer) {
      send(res, answer.status, ANSWER_HEADERS, Buffer.from(answer.body));
      return;
    }
    const response = await fetchRequestHandler({
      endpoint: TRPC_PATH.slice(0, -1),
      req: await toFetchRequest(req, url, body, signal),
      router: appRouter,
      allowMethodOverride: false,
      maxBatchSize: MAX_CALLS,
      createContext: () => ctx,
      responseMeta: () => ({ headers: { 'cache-control': 'no-store' } }),
      onError: ({ error, path }) => logFailure(error, path),
    });
    const headers: [string, string][] = [];
    response.headers.forEach((value, name) => headers.push([name, value]));
    send(res, response.status, headers, Buffer.from(await response.arrayBuffer()));
  };

  const route = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    res.setHeader(SERVICE_TIME_HEADER, String(wiring.services.clock.now()));
    // The stand-ins answer with their own CORS rules, as the providers do.
    if (standIns && (await standIns.handle(req, res, url))) return;
    if (!applyCors(req, res, cors)) return;
    if (url.pathname.startsWith(TRPC_PATH)) {
      await trpc(req, res, url);
      return;
    }
    if (url.pathname === '/timestamp/key' && req.method === 'GET') {
      sendJson(res, 200, wiring.services.timestamps.publicKey);
      return;
    }
    if (await serveUpdate(req, res, url, releases.dir, releases.baseUrl())) return;
    if (url.pathname === '/healthz' && (req.method === 'GET' || req.method === 'HEAD')) {
      sendJson(res, 200, { status: 'ok' });
      return;
    }
    if (testHooks && standIns && url.pathname === '/test/provider-clients') {
      await standIns.registerFromRequest(req, res);
      return;
    }
    if (testHooks && url.pathname.startsWith('/test/')) {
      await serveTestHook(req, res, wiring, url.pathname);
      return;
    }
    if (await servePage(req, res, wiring, url)) return;
    sendJson(res, 404, { error: 'Not found' });
  };

  return (req: IncomingMessage, res: ServerResponse): void => {
    route(req, res).catch((error: unknown) => {
      if (error instanceof BodyTooLarge || error instanceof InputTooComplex) {
        closeAfterAnswer(req, res);
        if (!res.headersSent) sendJson(res, 413, { error: error.message });
        return;
      }
      console.error('[service] request failed:', error);
      if (!res.headersSent) sendJson(res, 500, { error: 'Something went wrong on the service.' });
      else res.destroy();
    });
  };
}

/** Starts the service on the loopback interface and resolves once it listens. The database closes with the server. */
export async function startService(options: ServiceOptions): Promise<Server & { signingKeyId: string }> {
  const min = options.minClientVersion ?? null;
  if (min !== null && !isVersion(min)) {
    throw new Error(`The minimum client version "${min}" is not a version like 0.1.5.`);
  }
  const databasePath = options.databasePath ?? defaultDatabasePath();
  const db = openDatabase(databasePath);
  let baseUrl = 'http://127.0.0.1';
  const thread = options.wordDataThread;
  const lexicon = thread === true ? startWorkerLexicon() : thread || undefined;
  const clock = options.clock ?? { now: () => Date.now() };
  const standInOptions = options.providerStandIns;
  let standIns: ProviderStandIns | null = null;
  let wiring: Wiring;
  try {
    if (standInOptions)
      standIns = new ProviderStandIns(
        db,
        clock,
        // The accounts are made just below; the consent page is answered only once the service listens.
        (email, password, address) => wiring.accounts.checkCredentials(email, password, address),
        standInOptions === true ? {} : standInOptions,
      );
    wiring = createServices({
      db,
      databasePath,
      clock,
      ...(standIns ? { cloudDrives: standIns.backupDrives() } : {}),
      settings: { minClientVersion: min, ai: options.ai ?? null },
      baseUrl: () => baseUrl,
      ...(options.wordData ? { wordData: options.wordData } : {}),
      licensesPath: options.licensesPath ?? null,
      signingKeyPath: options.signingKeyPath,
      ...(lexicon ? { lexicon } : {}),
      curatedFiles: options.curatedFiles,
    });
  } catch (error) {
    db.close();
    await lexicon?.close();
    throw error;
  }
  const testHooks = options.testHooks === true;
  const cors: CorsPolicy = { extraOrigins: options.corsOrigins ?? [], allowLoopback: testHooks };
  const server = createServer(
    {
      maxHeaderSize: MAX_HEADER_BYTES,
      headersTimeout: HEADERS_TIMEOUT_MS,
      requestTimeout: REQUEST_TIMEOUT_MS,
      // The timeouts are checked this often: a second past them at most.
      connectionsCheckingInterval: 1_000,
    },
    buildHandler(wiring, cors, testHooks, standIns, {
      dir: options.releasesDir ?? null,
      baseUrl: () => baseUrl,
    }),
  );
  server.maxConnections = MAX_CONNECTIONS;
  const perAddress = new Map<string, number>();
  server.on('connection', (socket) => {
    const address = socket.remoteAddress ?? '';
    const held = (perAddress.get(address) ?? 0) + 1;
    if (held > MAX_CONNECTIONS_PER_ADDRESS) {
      socket.destroy();
      return;
    }
    perAddress.set(address, held);
    socket.once('close', () => {
      const left = (perAddress.get(address) ?? 1) - 1;
      if (left > 0) perAddress.set(address, left);
      else perAddress.delete(address);
    });
  });
  server.on('close', () => {
    db.close();
    void lexicon?.close();
  });
  try {
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(options.port, '127.0.0.1', () => {
        server.off('error', reject);
        resolve();
      });
    });
  } catch (error) {
    db.close();
    await lexicon?.close();
    throw error;
  }
  baseUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  // The word data takes a second or two to read: started once the service answers, so start-up does not wait.
  if (options.warmWordData) void wiring.services.lexicon.warmUp();
  return Object.assign(server, { signingKeyId: wiring.services.timestamps.publicKey.keyId });
}
