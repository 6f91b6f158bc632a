import type { AddressInfo } from 'node:net';

import { startService } from './server.js';

export interface TestService {
  /** Base address, e.g. http://127.0.0.1:41234 */
  url: string;
  stop(): Promise<void>;
}

/** A real service on a free loopback port, for suites that talk to it over HTTP. */
export async function startTestService(): Promise<TestService> {
  const server = await startService({ port: 0 });
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    stop: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((error) => (error ? reject(error) : resolve()));
      }),
  };
}
