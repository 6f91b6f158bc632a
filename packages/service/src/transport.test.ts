import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import type { AppRouter } from './routers/_app.js';
import { startTestService, type TestService } from './testing.js';

async function failure(promise: Promise<unknown>): Promise<TRPCClientError<AppRouter>> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof TRPCClientError) return error as TRPCClientError<AppRouter>;
    throw error;
  }
  throw new Error('expected the call to fail');
}

describe('transport', () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ minClientVersion: '0.1.5' });
  });
  afterAll(() => service.stop());

  test('public procedures answer without a token', async () => {
    const client = service.client();
    expect(await client.licenses.list.query()).toEqual([]);
    expect(await client.auth.oauthProviders.query()).toEqual({ google: true, facebook: true });
  });

  test('protected procedures without a token end the session', async () => {
    const error = await failure(service.client().song.list.query());
    expect(error.data?.code).toBe('UNAUTHORIZED');
    expect(error.message).toBe('Your session has ended. Please sign in again.');
  });

  test.each([
    { header: undefined, refused: false },
    { header: 'desktop/0.1.5 (linux-x86_64; direct)', refused: false },
    { header: 'desktop/0.2.0 (linux-x86_64; direct)', refused: false },
    { header: 'desktop/0.1.5-rc.1 (linux-x86_64; direct)', refused: true },
    { header: 'desktop/0.1.4 (linux-x86_64; direct)', refused: true },
    { header: 'desktop/0.0.99 (linux-x86_64; direct)', refused: true },
    { header: 'nonsense', refused: false },
    { header: 'desktop/0.1.4+build (linux-x86_64; direct)', refused: false },
  ])('client header $header', async ({ header, refused }) => {
    const client = service.client(header === undefined ? {} : { clientHeader: header });
    if (!refused) {
      expect(await client.licenses.list.query()).toEqual([]);
      return;
    }
    const error = await failure(client.licenses.list.query());
    expect(error.data?.code).toBe('PRECONDITION_REQUIRED');
    expect(error.shape?.code).toBe(-32028);
    expect(error.message).toBe('This version of Versari is no longer supported. Please update.');
  });

  test('a bad input is refused naming the field, without a stack', async () => {
    const res = await fetch(`${service.url}/api/trpc/auth.initDesktopOAuth`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ json: { provider: 'myspace' } }),
    });
    expect(res.status).toBe(400);
    const body = (await res.json()) as { error: { json: { message: string; data: Record<string, unknown> } } };
    expect(body.error.json.message).toMatch(/^provider: /);
    expect(body.error.json.message).not.toContain('\n');
    expect(body.error.json.data).not.toHaveProperty('stack');
    expect(res.headers.get('cache-control')).toBe('no-store');
  });
});

describe('CORS', () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService();
  });
  afterAll(() => service.stop());

  const preflight = (origin: string) =>
    fetch(`${service.url}/api/trpc/song.list`, {
      method: 'OPTIONS',
      headers: { origin, 'access-control-request-method': 'GET', 'access-control-request-headers': 'authorization' },
    });

  test('the application origin gets the allow headers', async () => {
    const res = await preflight('versari://localhost');
    expect(res.status).toBe(204);
    expect(res.headers.get('access-control-allow-origin')).toBe('versari://localhost');
    expect(res.headers.get('access-control-allow-methods')).toBe('GET, POST, OPTIONS');
    expect(res.headers.get('access-control-allow-headers')).toBe('authorization, content-type, x-versari-client');
    expect(res.headers.get('vary')).toBe('Origin');
  });

  test('a foreign origin gets no allow headers', async () => {
    const res = await preflight('https://evil.example');
    expect(res.status).toBe(403);
    expect(res.headers.get('access-control-allow-origin')).toBeNull();
    const get = await fetch(`${service.url}/api/trpc/licenses.list`, { headers: { origin: 'https://evil.example' } });
    expect(get.headers.get('access-control-allow-origin')).toBeNull();
    expect(get.headers.get('vary')).toMatch(/^Origin\b/);
  });

  test('answers to the application origin carry its allow-origin', async () => {
    const res = await fetch(`${service.url}/api/trpc/licenses.list`, { headers: { origin: 'versari://localhost' } });
    expect(res.status).toBe(200);
    expect(res.headers.get('access-control-allow-origin')).toBe('versari://localhost');
  });
});
