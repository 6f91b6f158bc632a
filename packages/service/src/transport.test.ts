import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { MAX_HEADER_BYTES } from './server.js';
import { startTestService, testClock, type TestService } from './testing.js';
import { failure } from './testSupport.js';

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

  test('a batch of queries and mutations answers each in order, 207 when some fail', async () => {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    const results = await Promise.allSettled([
      client.song.list.query(),
      client.song.create.mutate({ id: 'song_batch', title: 'Batch', lyrics: '' }),
      client.song.delete.mutate({ id: 'song_missing' }),
      client.sync.sessionInfo.query(),
    ]);
    expect(results.map((r) => r.status)).toEqual(['fulfilled', 'fulfilled', 'rejected', 'fulfilled']);
    const rejected = results[2] as PromiseRejectedResult;
    expect((await failure(Promise.reject(rejected.reason))).data?.code).toBe('NOT_FOUND');

    // The same mix on the wire: the mutations share one POST whose status tells of the partial failure.
    const res = await fetch(`${service.url}/api/trpc/song.create,song.delete?batch=1`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${user.token}` },
      body: JSON.stringify({
        0: { json: { id: 'song_wire', title: 'Wire', lyrics: 'la' } },
        1: { json: { id: 'nope' } },
      }),
    });
    expect(res.status).toBe(207);
    const body = (await res.json()) as [
      { result: { data: { json: { id: string; createdAt: string } } } },
      { error: unknown },
    ];
    expect(body[0].result.data.json.id).toBe('song_wire');
    expect(body[0].result.data.json.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(body[1]).toHaveProperty('error');
    expect(JSON.stringify(body)).not.toContain('stack');
  });

  test('oversized headers and bodies are refused and the service keeps running', async () => {
    const big = await fetch(`${service.url}/api/trpc/licenses.list`, {
      headers: { 'x-filler': 'a'.repeat(MAX_HEADER_BYTES + 1024) },
    });
    expect(big.status).toBe(431);
    const user = await service.createUser();
    const body = await fetch(`${service.url}/api/trpc/user.updatePreferences`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${user.token}` },
      body: JSON.stringify({ json: { filler: 'a'.repeat(9 * 1024 * 1024) } }),
    });
    expect(body.status).toBe(413);
    expect((await fetch(`${service.url}/healthz`)).status).toBe(200);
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
    const body = (await res.json()) as {
      error: { json: { message: string; data: Record<string, unknown> } };
    };
    expect(body.error.json.message).toMatch(/^provider: /);
    expect(body.error.json.message).not.toContain('\n');
    expect(body.error.json.data).not.toHaveProperty('stack');
    expect(res.headers.get('cache-control')).toBe('no-store');
  });
});

describe('the everyday batches answer as tRPC itself does', () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ minClientVersion: '0.1.5', clock: testClock() });
  });
  afterAll(() => service.stop());

  // Each request goes as it is, and again with a parameter tRPC ignores, which hands it to tRPC's own handler.
  const cases: { name: string; path: string; body?: unknown; token?: boolean; client?: string }[] = [
    { name: 'queries', path: 'song.list,project.list,trash.list,user.getProfile', token: true },
    { name: 'a query and a failing one', path: 'sync.sessionInfo,song.listChangedSince', token: true },
    { name: 'queries without a session', path: 'song.list,licenses.list' },
    { name: 'a client too old', path: 'licenses.list', client: 'desktop/0.1.4 (linux-x86_64; direct)' },
    {
      name: 'mutations, one refused by its input, one of a song not there',
      path: 'song.create,song.create,song.delete',
      token: true,
      body: {
        0: { json: { id: 'song_same', title: 'Same', lyrics: '', changeId: 'c1' } },
        1: { json: { id: 'bad id!', title: 'x', lyrics: '' } },
        2: { json: { id: 'song_nowhere' } },
      },
    },
    {
      name: 'an update with a time in superjson form',
      path: 'song.update',
      token: true,
      body: {
        0: {
          json: {
            id: 'song_same',
            changeId: 'c2',
            data: { lyrics: 'new' },
            editedAt: '2026-01-01T00:00:00.000Z',
          },
          meta: { values: { editedAt: ['Date'] } },
        },
      },
    },
    { name: 'a mutation by GET', path: 'song.create', token: true },
    { name: 'an unknown procedure', path: 'song.nothing', token: true },
  ];

  test.each(cases)('$name', async ({ path, body, token, client }) => {
    const user = token ? await service.createUser('same@example.com').catch(() => null) : null;
    const bearer = user?.token ?? (token ? sameToken : undefined);
    if (user) sameToken = user.token;
    const headers: Record<string, string> = {
      ...(bearer ? { authorization: `Bearer ${bearer}` } : {}),
      ...(client ? { 'x-versari-client': client } : {}),
      ...(body ? { 'content-type': 'application/json' } : {}),
    };
    const ask = async (extra: string) => {
      const input = body
        ? ''
        : `&input=${encodeURIComponent(JSON.stringify({ 1: { json: { cursor: 'nope' } } }))}`;
      const res = await fetch(`${service.url}/api/trpc/${path}?batch=1${input}${extra}`, {
        method: body ? 'POST' : 'GET',
        headers,
        ...(body ? { body: JSON.stringify(body) } : {}),
      });
      return {
        status: res.status,
        type: res.headers.get('content-type'),
        vary: res.headers.get('vary'),
        cache: res.headers.get('cache-control'),
        allow: res.headers.get('allow'),
        body: await res.text(),
      };
    };
    const ours = await ask('');
    expect(await ask('&via=trpc')).toEqual(ours);
  });
});

let sameToken = '';

describe('CORS', () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService();
  });
  afterAll(() => service.stop());

  const preflight = (origin: string) =>
    fetch(`${service.url}/api/trpc/song.list`, {
      method: 'OPTIONS',
      headers: {
        origin,
        'access-control-request-method': 'GET',
        'access-control-request-headers': 'authorization',
      },
    });

  test('the application origin gets the allow headers', async () => {
    const res = await preflight('versari://localhost');
    expect(res.status).toBe(204);
    expect(res.headers.get('access-control-allow-origin')).toBe('versari://localhost');
    expect(res.headers.get('access-control-allow-methods')).toBe('GET, POST, OPTIONS');
    expect(res.headers.get('access-control-allow-headers')).toBe(
      'authorization, content-type, x-versari-client',
    );
    expect(res.headers.get('vary')).toBe('Origin');
  });

  test('a foreign origin gets no allow headers', async () => {
    const res = await preflight('https://evil.example');
    expect(res.status).toBe(403);
    expect(res.headers.get('access-control-allow-origin')).toBeNull();
    const get = await fetch(`${service.url}/api/trpc/licenses.list`, {
      headers: { origin: 'https://evil.example' },
    });
    expect(get.headers.get('access-control-allow-origin')).toBeNull();
    expect(get.headers.get('vary')).toMatch(/^Origin\b/);
  });

  test('answers to the application origin carry its allow-origin', async () => {
    const res = await fetch(`${service.url}/api/trpc/licenses.list`, {
      headers: { origin: 'versari://localhost' },
    });
    expect(res.status).toBe(200);
    expect(res.headers.get('access-control-allow-origin')).toBe('versari://localhost');
  });
});
