// The client against the real stand-in service on a loopback port.
import { QueryObserver } from '@tanstack/react-query';
import { TRPCClientError } from '@trpc/client';
import { startTestService, type TestService } from '@versari/service/testing.ts';
import { createServer, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { setHostBridge } from './bridges';
import { createQueryClient, createServiceClient, onServiceAnswer } from './client';
import { ServiceDeadlineError } from './deadline';
import { isNetworkError, serviceErrorCode } from './errors';
import { setSessionExpiredHandler, setUpgradeRequiredHandler } from './handlers';
import { parseProcedureResult } from './procedures';
import { setAuthToken } from './token';

let service: TestService;
let oldService: TestService;

beforeAll(async () => {
  setHostBridge({
    invoke: async <T>(command: string) => (command === 'client_platform' ? 'linux-x86_64' : null) as T,
  });
  [service, oldService] = await Promise.all([
    startTestService(),
    startTestService({ minClientVersion: '9.0.0' }),
  ]);
});

afterAll(async () => {
  await Promise.all([service?.stop(), oldService?.stop()]);
  setHostBridge(null);
});

afterEach(() => {
  setAuthToken(null);
  setSessionExpiredHandler(null);
  setUpgradeRequiredHandler(null);
  vi.restoreAllMocks();
});

/** Every HTTP request the client sends, with its headers, still going to the real service. */
function recordRequests() {
  const requests: { url: string; headers: Headers }[] = [];
  const realFetch = globalThis.fetch;
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    requests.push({ url: String(input), headers: new Headers(init?.headers) });
    return realFetch(input, init);
  });
  return requests;
}

async function failure(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error('expected the call to fail');
    },
    (error: unknown) => error,
  );
}

describe('headers', () => {
  test('signed out: no Authorization, the client header from the host platform', async () => {
    const requests = recordRequests();
    const answer = await createServiceClient(service.url).auth.oauthProviders.query();
    expect(parseProcedureResult('auth.oauthProviders', answer)).toEqual({ google: true, facebook: true });
    expect(requests).toHaveLength(1);
    expect(requests[0]!.url).toContain(`${service.url}/api/trpc/auth.oauthProviders`);
    expect(requests[0]!.headers.has('authorization')).toBe(false);
    expect(requests[0]!.headers.get('x-versari-client')).toBe('desktop/0.1.5 (linux-x86_64; direct)');
  });

  test('signed in: the bearer token of the moment', async () => {
    const requests = recordRequests();
    setAuthToken('abc');
    await createServiceClient(service.url).auth.oauthProviders.query();
    expect(requests[0]!.headers.get('authorization')).toBe('Bearer abc');
  });
});

describe('UNAUTHORIZED', () => {
  test('through the query cache: the handler is called once, after the retry', async () => {
    const requests = recordRequests();
    const client = createServiceClient(service.url);
    const queryClient = createQueryClient();
    const handler = vi.fn();
    setSessionExpiredHandler(handler);
    setAuthToken('expired-token');
    // The observer is what a query hook subscribes; the retry delay is shortened only to keep the test quick.
    const observer = new QueryObserver(queryClient, {
      queryKey: ['user.getProfile'],
      queryFn: () => client.user.getProfile.query(),
      retryDelay: 10,
    });
    const settled = new Promise<void>((resolve) => {
      const stop = observer.subscribe((result) => {
        if (result.status === 'error') {
          stop();
          resolve();
        }
      });
    });
    await settled;
    expect(requests).toHaveLength(2);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(serviceErrorCode(observer.getCurrentResult().error)).toBe('UNAUTHORIZED');
  });

  test('through a mutation hook path: also reported', async () => {
    const client = createServiceClient(service.url);
    const queryClient = createQueryClient();
    const handler = vi.fn();
    setSessionExpiredHandler(handler);
    setAuthToken('expired-token');
    const mutation = queryClient
      .getMutationCache()
      .build(queryClient, { mutationFn: () => client.auth.requestEmailVerification.mutate() });
    await expect(mutation.execute(undefined)).rejects.toBeInstanceOf(TRPCClientError);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  test.each([
    { what: 'on the raw client', token: 'expired-token', viaCache: false },
    { what: 'through the cache while signed out', token: '', viaCache: true },
  ])('$what: nothing is called', async ({ token, viaCache }) => {
    const client = createServiceClient(service.url);
    const handler = vi.fn();
    setSessionExpiredHandler(handler);
    setAuthToken(token);
    const call = viaCache
      ? createQueryClient().fetchQuery({ queryKey: ['p'], queryFn: () => client.user.getProfile.query() })
      : client.user.getProfile.query();
    expect(serviceErrorCode(await failure(call))).toBe('UNAUTHORIZED');
    expect(handler).not.toHaveBeenCalled();
  });
});

test('PRECONDITION_REQUIRED on a raw call reaches the upgrade handler and the caller', async () => {
  const handler = vi.fn();
  setUpgradeRequiredHandler(handler);
  const error = await failure(createServiceClient(oldService.url).auth.oauthProviders.query());
  expect(serviceErrorCode(error)).toBe('PRECONDITION_REQUIRED');
  expect(isNetworkError(error)).toBe(false);
  expect(handler).toHaveBeenCalledTimes(1);
  setUpgradeRequiredHandler(null);
  await failure(createServiceClient(oldService.url).auth.oauthProviders.query());
  expect(handler).toHaveBeenCalledTimes(1);
});

test('a mixed batch travels as one request and settles each call separately', async () => {
  const requests = recordRequests();
  const client = createServiceClient(service.url);
  const [ok, refused, invalid] = await Promise.allSettled([
    client.auth.oauthProviders.query(),
    client.song.list.query(),
    client.auth.pollDesktopOAuth.query({ nonce: '' }),
  ]);
  expect(requests).toHaveLength(1);
  expect(ok).toEqual({ status: 'fulfilled', value: { google: true, facebook: true } });
  expect(refused.status === 'rejected' && serviceErrorCode(refused.reason)).toBe('UNAUTHORIZED');
  expect(invalid.status === 'rejected' && serviceErrorCode(invalid.reason)).toBe('BAD_REQUEST');
});

test('a closed port is a network error; the engine message is kept', async () => {
  const closed = await startTestService();
  const url = closed.url;
  await closed.stop();
  const error = await failure(createServiceClient(url).auth.oauthProviders.query());
  expect(error).toBeInstanceOf(TRPCClientError);
  expect(isNetworkError(error)).toBe(true);
  expect(serviceErrorCode(error)).toBeNull();
  expect((error as Error).message).toBe('fetch failed');
});

describe('a service that takes the connection and never finishes its answer', () => {
  test.each([
    ['sends nothing', (_res: ServerResponse) => {}],
    ['sends the status and headers, never the body', (res: ServerResponse) => res.writeHead(200).write('[')],
  ])('%s: the call fails as unreachable after the deadline', async (_name, answer) => {
    const held: ServerResponse[] = [];
    const server = createServer((_req, res) => {
      held.push(res);
      answer(res);
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
      const error = await failure(createServiceClient(url, undefined, 200).auth.oauthProviders.query());
      expect(error).toBeInstanceOf(TRPCClientError);
      expect((error as TRPCClientError<never>).cause).toBeInstanceOf(ServiceDeadlineError);
      expect(isNetworkError(error)).toBe(true);
      expect(held).toHaveLength(1);
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  });
});

test('answered calls are told to the listeners; refused ones are not', async () => {
  const told = vi.fn();
  const stop = onServiceAnswer(told);
  const client = createServiceClient(service.url);
  await client.auth.oauthProviders.query();
  expect(told).toHaveBeenCalledTimes(1);
  await failure(client.song.list.query());
  expect(told).toHaveBeenCalledTimes(1);
  stop();
  await client.auth.oauthProviders.query();
  expect(told).toHaveBeenCalledTimes(1);
});

describe('batching', () => {
  test('a call that may carry a large body goes in a request of its own, beside others made at once', async () => {
    const requests = recordRequests();
    const client = createServiceClient(service.url);
    await Promise.allSettled([
      client.auth.login.mutate({ email: 'nobody@example.com', password: 'wrong password' }),
      client.project.importBundle.mutate({ project: { name: 'Demo', type: 'album' }, entries: [] }),
    ]);
    const paths = requests.map((request) => new URL(request.url).pathname);
    expect(paths).toContain('/api/trpc/project.importBundle');
    expect(paths.filter((path) => path.includes('project.importBundle'))).toHaveLength(1);
  });
});
