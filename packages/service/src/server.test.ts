import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService } from './testing.js';

describe('service over loopback', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());

  test('answers its health check', async () => {
    const res = await fetch(`${service.url}/healthz`);
    expect(res.status).toBe(200);
    expect(res.headers.get('cache-control')).toBe('no-store');
    expect(await res.json()).toEqual({ status: 'ok' });
  });

  test('answers an unknown path with 404 and keeps running', async () => {
    expect((await fetch(`${service.url}/nope`)).status).toBe(404);
    expect((await fetch(`${service.url}/healthz`)).status).toBe(200);
  });

  test.each(['/healthz', '/nope', '/auth/register', '/api/trpc/licenses.list', '/api/trpc/song.list'])(
    'the answer to %s carries the service time, readable by the application page',
    async (path) => {
      clock.advance(1234);
      const res = await fetch(`${service.url}${path}`, { headers: { origin: 'versari://localhost' } });
      expect(res.headers.get('x-versari-time')).toBe(String(clock.now()));
      expect(res.headers.get('access-control-expose-headers')).toBe('x-versari-time');
    },
  );
});
