import { mkdtempSync, rmSync } from 'node:fs';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { createTRPCClient, httpBatchLink, type TRPCClient } from '@trpc/client';
import Database from 'better-sqlite3';
import superjson from 'superjson';

import type { WordData } from './lexicon/load.js';
import type { AppRouter } from './routers/_app.js';
import { startService } from './server.js';
import type { ProviderStandInOptions, StandInProvider } from './providers/standIns.js';
import type { AiSettings, Clock } from './services.js';

export interface TestClock extends Clock {
  /** Moves the clock on by the given milliseconds. */
  advance(ms: number): void;
  set(ms: number): void;
}

/** A clock that stands still unless told to move. */
export function testClock(start = Date.parse('2026-03-01T12:00:00.000Z')): TestClock {
  let now = start;
  return {
    now: () => now,
    advance: (ms) => {
      now += ms;
    },
    set: (ms) => {
      now = ms;
    },
  };
}

export interface TestServiceOptions {
  clock?: Clock;
  minClientVersion?: string | null;
  /** An SQLite file to use (and keep); by default a fresh one that is removed at stop. */
  databasePath?: string;
  /** A licence list for `licenses.list` to serve; by default an empty one. */
  licensesPath?: string;
  /** The loopback port; by default a free one. With `databasePath`, a stopped service starts again as it was. */
  port?: number;
  /** Serves the cloud storage providers' stand-ins (see `ProviderStandInOptions`). */
  providerStandIns?: boolean | ProviderStandInOptions;
  /** Reads the word data; by default the process's shared copy, read once. */
  wordData?: () => Promise<WordData>;
  /** The AI endpoint (e.g. a `startFakeAiEndpoint`); by default none. */
  ai?: AiSettings | null;
  /** The desktop releases the update endpoint offers; by default none. */
  releasesDir?: string;
}

export interface ClientOptions {
  token?: string;
  /** The X-Versari-Client value to send; absent sends none. */
  clientHeader?: string;
  /** The fetch the client sends with, for clients that watch the answers. */
  fetch?: typeof fetch;
}

export interface TestUser {
  id: string;
  email: string;
  password: string;
  token: string;
}

export interface TestService {
  /** Base address, e.g. http://127.0.0.1:41234 */
  url: string;
  databasePath: string;
  /** A real tRPC client on the service, as the page builds it (batched, superjson). */
  client(options?: ClientOptions): TRPCClient<AppRouter>;
  /** Rows of the service's database, read beside the running service. */
  rows<T = Record<string, unknown>>(sql: string, ...params: unknown[]): T[];
  /** POSTs JSON to a test hook and answers the parsed reply; throws on an error status. */
  hook<T = unknown>(path: string, body: unknown): Promise<T>;
  /** A new account with a password and a signed-in session. */
  createUser(email?: string, options?: { emailVerified?: boolean }): Promise<TestUser>;
  /** Registers an OAuth client with a provider's stand-in (the service must serve them). */
  registerProviderClient(provider: StandInProvider, clientId: string, redirectUri: string): Promise<void>;
  stop(): Promise<void>;
}

/** Rows of a service database, read beside a service that may be running on it. */
export function databaseRows<T = Record<string, unknown>>(
  databasePath: string,
  sql: string,
  ...params: unknown[]
): T[] {
  const db = new Database(databasePath, { readonly: true });
  try {
    return db.prepare(sql).all(...params) as T[];
  } finally {
    db.close();
  }
}

let users = 0;

/** A real service on a free loopback port with test hooks on, for suites that talk to it over HTTP. */
export async function startTestService(options: TestServiceOptions = {}): Promise<TestService> {
  const scratch = options.databasePath === undefined ? mkdtempSync(join(tmpdir(), 'versari-service-')) : null;
  const databasePath = options.databasePath ?? join(scratch as string, 'service.sqlite');
  const server = await startService({
    port: options.port ?? 0,
    databasePath,
    testHooks: true,
    ...(options.clock ? { clock: options.clock } : {}),
    minClientVersion: options.minClientVersion ?? null,
    ...(options.providerStandIns ? { providerStandIns: options.providerStandIns } : {}),
    ...(options.wordData ? { wordData: options.wordData } : {}),
    licensesPath: options.licensesPath ?? null,
    ai: options.ai ?? null,
    releasesDir: options.releasesDir ?? null,
  });
  const { port } = server.address() as AddressInfo;
  const url = `http://127.0.0.1:${port}`;

  const hook = async <T>(path: string, body: unknown): Promise<T> => {
    const res = await fetch(`${url}${path}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    });
    const answer = (await res.json()) as T & { error?: string };
    if (!res.ok) throw new Error(`${path} answered ${res.status}: ${answer.error ?? ''}`);
    return answer;
  };

  return {
    url,
    databasePath,
    client: (clientOptions = {}) =>
      createTRPCClient<AppRouter>({
        links: [
          httpBatchLink({
            url: `${url}/api/trpc`,
            transformer: superjson,
            headers: () => ({
              ...(clientOptions.token ? { authorization: `Bearer ${clientOptions.token}` } : {}),
              ...(clientOptions.clientHeader !== undefined
                ? { 'x-versari-client': clientOptions.clientHeader }
                : {}),
            }),
            ...(clientOptions.fetch ? { fetch: clientOptions.fetch } : {}),
          }),
        ],
      }),
    rows: (sql, ...params) => databaseRows(databasePath, sql, ...params),
    hook,
    createUser: async (email, userOptions = {}) => {
      const password = 'correct horse battery';
      const user = await hook<{ id: string; email: string }>('/test/users', {
        email: email ?? `writer${++users}-${process.pid}@example.com`,
        password,
        emailVerified: userOptions.emailVerified ?? true,
      });
      const { token } = await hook<{ token: string }>('/test/sessions', { userId: user.id });
      return { ...user, password, token };
    },
    registerProviderClient: async (provider, clientId, redirectUri) => {
      await hook('/test/provider-clients', { provider, clientId, redirectUri });
    },
    stop: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((error) => {
          if (scratch) rmSync(scratch, { recursive: true, force: true });
          if (error) reject(error);
          else resolve();
        });
      }),
  };
}
