import type { AddressInfo } from 'node:net';

import { createTRPCClient, httpBatchLink, type TRPCClient } from '@trpc/client';
import superjson from 'superjson';

import type { AppRouter } from './routers/_app.js';
import { startService } from './server.js';
import type { Clock } from './services.js';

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
}

export interface ClientOptions {
  token?: string;
  /** The X-Versari-Client value to send; absent sends none. */
  clientHeader?: string;
}

export interface TestService {
  /** Base address, e.g. http://127.0.0.1:41234 */
  url: string;
  /** A real tRPC client on the service, as the page builds it. */
  client(options?: ClientOptions): TRPCClient<AppRouter>;
  stop(): Promise<void>;
}

/** A real service on a free loopback port, for suites that talk to it over HTTP. */
export async function startTestService(options: TestServiceOptions = {}): Promise<TestService> {
  const server = await startService({
    port: 0,
    testHooks: true,
    ...(options.clock ? { clock: options.clock } : {}),
    minClientVersion: options.minClientVersion ?? null,
  });
  const { port } = server.address() as AddressInfo;
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    client: (clientOptions = {}) =>
      createTRPCClient<AppRouter>({
        links: [
          httpBatchLink({
            url: `${url}/api/trpc`,
            transformer: superjson,
            headers: () => ({
              ...(clientOptions.token ? { authorization: `Bearer ${clientOptions.token}` } : {}),
              ...(clientOptions.clientHeader !== undefined ? { 'x-versari-client': clientOptions.clientHeader } : {}),
            }),
          }),
        ],
      }),
    stop: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((error) => (error ? reject(error) : resolve()));
      }),
  };
}
