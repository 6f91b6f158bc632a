import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';

import { TRPCClientError } from '@trpc/client';
import { expect, test } from 'vitest';

import { createServiceClient } from './client';
import { isNetworkError, serviceErrorCode } from './errors';

test.each([
  { what: 'a bare fetch TypeError', error: new TypeError('Load failed'), network: true },
  {
    what: 'a wrapped fetch TypeError',
    error: TRPCClientError.from(new TypeError('Failed to fetch')),
    network: true,
  },
  {
    what: 'an aborted request',
    error: new DOMException('The operation was aborted.', 'AbortError'),
    network: false,
  },
  {
    what: 'a wrapped abort',
    error: TRPCClientError.from(new DOMException('aborted', 'AbortError')),
    network: false,
  },
  { what: 'a plain Error', error: new Error('Failed to fetch'), network: false },
  { what: 'a text', error: 'Failed to fetch', network: false },
  { what: 'nothing', error: undefined, network: false },
])('$what: network error $network', ({ error, network }) => {
  expect(isNetworkError(error)).toBe(network);
  expect(serviceErrorCode(error)).toBeNull();
});

test('an error answer without a numeric code cannot be read', async () => {
  // Not the stand-in service: a server that answers with a malformed error body.
  const server = createServer((_req, res) => {
    res
      .writeHead(500, { 'content-type': 'application/json' })
      .end('[{"error":{"json":{"message":"broken"}}}]');
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const { port } = server.address() as AddressInfo;
    const error = await createServiceClient(`http://127.0.0.1:${port}`)
      .auth.oauthProviders.query()
      .catch((e) => e);
    expect(error).toBeInstanceOf(TRPCClientError);
    expect((error as Error).message).toBe('Unable to transform response from server');
    expect(serviceErrorCode(error)).toBeNull();
    expect(isNetworkError(error)).toBe(false);
  } finally {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
});
