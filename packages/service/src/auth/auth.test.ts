import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService } from '../testing.js';
import { failure, postFormFrom, postLoginFrom } from '../testSupport.js';

const HOUR = 3_600_000;

async function postForm(
  url: string,
  fields: Record<string, string>,
): Promise<{ status: number; html: string }> {
  const res = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
  return { status: res.status, html: await res.text() };
}

function outboxMails(service: TestService): string[] {
  const dir = join(dirname(service.databasePath), 'outbox');
  try {
    return readdirSync(dir)
      .sort()
      .map((name) => readFileSync(join(dir, name), 'utf8'));
  } catch {
    return [];
  }
}

describe('accounts and sessions', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());

  test('signing in by password answers a working token', async () => {
    const user = await service.createUser('Singer@Example.com');
    const { token, user: who } = await service
      .client()
      .auth.login.mutate({ email: ' singer@example.com', password: user.password });
    expect(who).toEqual({ id: user.id, email: 'singer@example.com' });
    const info = await service.client({ token }).sync.sessionInfo.query();
    expect(info).toEqual({ userId: user.id, signedInAt: clock.now(), serverNow: clock.now() });
  });

  test.each([
    { name: 'a wrong password', email: 'known@example.com', password: 'wrong password' },
    { name: 'an unknown e-mail', email: 'nobody@example.com', password: 'correct horse battery' },
  ])('$name is refused with one message', async ({ email, password }) => {
    await service.createUser('known@example.com').catch(() => undefined);
    const error = await failure(service.client().auth.login.mutate({ email, password }));
    expect(error.data?.code).toBe('UNAUTHORIZED');
    expect(error.message).toBe('Incorrect email or password.');
  });

  test('ten failures in 15 minutes lock the address, even for the right password', async () => {
    const user = await service.createUser('locked@example.com');
    const client = service.client();
    for (let i = 0; i < 10; i++)
      await failure(client.auth.login.mutate({ email: user.email, password: `guess ${i}` }));
    const locked = await failure(client.auth.login.mutate({ email: user.email, password: user.password }));
    expect(locked.data?.code).toBe('TOO_MANY_REQUESTS');
    clock.advance(15 * 60_000 + 1);
    await expect(
      client.auth.login.mutate({ email: user.email, password: user.password }),
    ).resolves.toHaveProperty('token');
  });

  test('failures count per address and account: guessed e-mails and other addresses lock no real account', async () => {
    const user = await service.createUser('per-address@example.com');
    const from = (address: string, email: string, password: string) =>
      postLoginFrom(address, service.url, email, password);
    for (let i = 0; i < 50; i++) expect(await from('127.0.2.1', `nobody${i}@example.com`, 'guess')).toBe(401);
    expect(await from('127.0.2.1', 'nobody-more@example.com', 'guess')).toBe(429);
    expect(await from('127.0.2.1', user.email, user.password)).toBe(200);
    for (let i = 0; i < 10; i++) expect(await from('127.0.2.2', user.email, `guess ${i}`)).toBe(401);
    expect(await from('127.0.2.2', user.email, user.password)).toBe(429);
    expect(await from('127.0.2.3', user.email, user.password)).toBe(200);
    clock.advance(15 * 60_000 + 1);
  });

  test.each([
    { name: 'no token', token: undefined, age: 0 },
    { name: 'a bad token', token: 'not-a-token', age: 0 },
    { name: 'an expired token', token: 'fresh', age: 720 * HOUR },
  ])('protected procedures with $name end the session', async ({ token, age }) => {
    const user = await service.createUser();
    clock.advance(age);
    const client = service.client(
      token === undefined ? {} : { token: token === 'fresh' ? user.token : token },
    );
    for (const call of [
      () => client.song.list.query(),
      () => client.user.getProfile.query(),
      () => client.song.create.mutate({ id: 'song_x', title: '', lyrics: '' }),
      () => client.sync.classifyIds.mutate({ entityType: 'song', ids: [] }),
    ]) {
      const error = await failure(call());
      expect(error.data?.code).toBe('UNAUTHORIZED');
      expect(error.message).toBe('Your session has ended. Please sign in again.');
    }
  });

  test('a session is still good one millisecond before 720 hours', async () => {
    const user = await service.createUser();
    clock.advance(720 * HOUR - 1);
    await expect(service.client({ token: user.token }).song.list.query()).resolves.toEqual([]);
  });

  test('the AI procedures say plainly that they are not available', async () => {
    const user = await service.createUser();
    const error = await failure(
      service.client({ token: user.token }).ai.suggestLine.mutate({ lyrics: 'la' }),
    );
    expect(error.data?.code).toBe('NOT_IMPLEMENTED');
    expect(error.message).toBe('AI features are not available on this service.');
  });
});

describe('browser sign-in with a short code', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());

  test('pending, approved on the page, redeemed once', async () => {
    const user = await service.createUser('browser@example.com');
    const client = service.client();
    const started = await client.auth.initDesktopOAuth.mutate({ provider: 'google' });
    expect(started.userCode).toMatch(/^\d{6}$/);
    expect(started.oauthUrl).toMatch(
      new RegExp(`^${service.url}/auth/desktop\\?provider=google&attempt=[\\w-]{43}$`),
    );
    expect(started.oauthUrl).not.toContain(started.nonce);
    expect(await client.auth.pollDesktopOAuth.query({ nonce: started.nonce })).toEqual({
      ready: false,
      token: null,
      userJson: null,
    });

    const form = await fetch(started.oauthUrl);
    expect(form.headers.get('content-security-policy')).toContain("default-src 'none'");
    expect(await form.text()).not.toContain('<script');
    const signedIn = await postForm(started.oauthUrl, {
      code: started.userCode,
      email: user.email,
      password: user.password,
    });
    expect(signedIn.status).toBe(200);
    expect(signedIn.html).toContain('You&#39;re signed in. Return to Versari.');

    const ready = await client.auth.pollDesktopOAuth.query({ nonce: started.nonce });
    expect(ready.ready).toBe(true);
    expect(JSON.parse(ready.userJson as string)).toEqual({ id: user.id, email: user.email });
    expect((await service.client({ token: ready.token as string }).sync.sessionInfo.query()).userId).toBe(
      user.id,
    );
    expect(await client.auth.pollDesktopOAuth.query({ nonce: started.nonce })).toEqual({
      ready: false,
      token: null,
      userJson: null,
    });
  });

  test('a wrong code or a wrong password approves nothing', async () => {
    const user = await service.createUser();
    const started = await service.client().auth.initDesktopOAuth.mutate({ provider: 'facebook' });
    const wrongCode = started.userCode === '000000' ? '000001' : '000000';
    expect(
      (await postForm(started.oauthUrl, { code: wrongCode, email: user.email, password: user.password }))
        .status,
    ).toBe(400);
    expect(
      (await postForm(started.oauthUrl, { code: started.userCode, email: user.email, password: 'nope' }))
        .status,
    ).toBe(400);
    expect((await service.client().auth.pollDesktopOAuth.query({ nonce: started.nonce })).ready).toBe(false);
  });

  test('ten wrong codes lock the page for a minute', async () => {
    const user = await service.createUser();
    const started = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const wrong = started.userCode === '999999' ? '999998' : '999999';
    for (let i = 0; i < 10; i++)
      await postForm(started.oauthUrl, { code: wrong, email: user.email, password: user.password });
    const locked = await postForm(started.oauthUrl, {
      code: started.userCode,
      email: user.email,
      password: user.password,
    });
    expect(locked.status).toBe(429);
    clock.advance(60_001);
    const open = await postForm(started.oauthUrl, {
      code: started.userCode,
      email: user.email,
      password: user.password,
    });
    expect(open.status).toBe(200);
  });

  test('wrong codes lock only the address they come from, and only while they are recent', async () => {
    const user = await service.createUser();
    const started = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const wrong = started.userCode === '999999' ? '999998' : '999999';
    const fields = { email: user.email, password: user.password };
    for (let i = 0; i < 10; i++) {
      clock.advance(5_000);
      await postFormFrom('127.0.0.3', started.oauthUrl, { ...fields, code: wrong });
    }
    expect(await postFormFrom('127.0.0.3', started.oauthUrl, { ...fields, code: started.userCode })).toBe(
      429,
    );
    // The first wrong code is more than a minute old now: one more try is let through.
    clock.advance(15_001);
    expect(await postFormFrom('127.0.0.3', started.oauthUrl, { ...fields, code: wrong })).toBe(400);
    expect(await postFormFrom('127.0.0.3', started.oauthUrl, { ...fields, code: started.userCode })).toBe(
      429,
    );
    expect(await postFormFrom('127.0.0.4', started.oauthUrl, { ...fields, code: started.userCode })).toBe(
      200,
    );
  });

  test('a sign-in that waited through 200 wrong codes from many addresses can no longer be approved', async () => {
    const user = await service.createUser();
    const guessedAt = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const fields = { email: user.email, password: user.password };
    for (let address = 10; address < 30; address++) {
      for (let i = 0; i < 10; i++) {
        const guess = String(100_000 + address * 10 + i);
        if (guess === guessedAt.userCode) continue;
        await postFormFrom(`127.0.0.${address}`, guessedAt.oauthUrl, { ...fields, code: guess });
      }
    }
    const later = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    expect(await postFormFrom('127.0.0.5', guessedAt.oauthUrl, { ...fields, code: guessedAt.userCode })).toBe(
      400,
    );
    expect(await postFormFrom('127.0.0.5', later.oauthUrl, { ...fields, code: later.userCode })).toBe(200);
    clock.advance(60_001);
  });

  test("wrong codes entered elsewhere never end a sign-in on its own link's page", async () => {
    const user = await service.createUser();
    const waiting = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const other = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const fields = { email: user.email, password: user.password };
    const pageWithout = `${service.url}/auth/desktop?provider=google`;
    for (let address = 10; address < 30; address++) {
      for (let i = 0; i < 10; i++) {
        const guess = String(200_000 + address * 10 + i);
        if (guess === waiting.userCode || guess === other.userCode) continue;
        // Half on a page without a link's attempt, half on another sign-in's page.
        const page = i % 2 === 0 ? pageWithout : other.oauthUrl;
        await postFormFrom(`127.0.1.${address}`, page, { ...fields, code: guess });
      }
    }
    // Through the pages the guesses used, the waiting sign-in's code is spent as before.
    expect(await postFormFrom('127.0.1.5', pageWithout, { ...fields, code: waiting.userCode })).toBe(400);
    // The page its own link opened still approves it.
    expect(await postFormFrom('127.0.1.5', waiting.oauthUrl, { ...fields, code: waiting.userCode })).toBe(
      200,
    );
    expect((await service.client().auth.pollDesktopOAuth.query({ nonce: waiting.nonce })).ready).toBe(true);
    clock.advance(60_001);
  });

  test("a link's attempt is kept in the page's form and counts only with a code of its own sign-in", async () => {
    const user = await service.createUser();
    const first = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const second = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    const attempt = new URL(first.oauthUrl).searchParams.get('attempt') as string;
    expect(await (await fetch(first.oauthUrl)).text()).toContain(`&amp;attempt=${attempt}"`);
    // A second click's code typed on the first click's page still signs in.
    const fields = { email: user.email, password: user.password };
    expect(await postFormFrom('127.0.1.6', first.oauthUrl, { ...fields, code: second.userCode })).toBe(200);
    const odd = `${service.url}/auth/desktop?provider=google&attempt=%22%3E%3Cb%3E`;
    expect(await (await fetch(odd)).text()).toContain('attempt=%22%3E%3Cb%3E"');
  });

  test('a sign-in not finished within five minutes expires', async () => {
    const user = await service.createUser();
    const started = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    clock.advance(5 * 60_000);
    const late = await postForm(started.oauthUrl, {
      code: started.userCode,
      email: user.email,
      password: user.password,
    });
    expect(late.status).toBe(400);
    await expect(
      service.hook('/test/desktop-sign-in/approve', { userCode: started.userCode, userId: user.id }),
    ).rejects.toThrow(/404/);
    expect((await service.client().auth.pollDesktopOAuth.query({ nonce: started.nonce })).ready).toBe(false);
  });

  test('the test hook approves like the page does', async () => {
    const user = await service.createUser();
    const started = await service.client().auth.initDesktopOAuth.mutate({ provider: 'google' });
    await service.hook('/test/desktop-sign-in/approve', { userCode: started.userCode, userId: user.id });
    expect((await service.client().auth.pollDesktopOAuth.query({ nonce: started.nonce })).ready).toBe(true);
  });
});

describe('pages and mail', () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService();
  });
  afterAll(() => service.stop());

  test('a new user registers, verifies the address and signs in', async () => {
    const registered = await postForm(`${service.url}/auth/register`, {
      email: 'new@example.com',
      password: 'a long password',
      confirm: 'a long password',
    });
    expect(registered.status).toBe(200);
    const { token, user } = await service
      .client()
      .auth.login.mutate({ email: 'new@example.com', password: 'a long password' });
    const client = service.client({ token });
    expect((await client.user.getProfile.query()).emailVerified).toBe(false);

    const mail = outboxMails(service).find((m) => m.includes('To: new@example.com'));
    const link = /http:\/\/127\.0\.0\.1:\d+\/auth\/verify\?token=\S+/.exec(mail ?? '')?.[0];
    expect(link).toBeDefined();
    expect((await fetch(link as string)).status).toBe(200);
    expect((await fetch(link as string)).status).toBe(400);
    expect(await client.user.getProfile.query()).toMatchObject({ id: user.id, emailVerified: true });
  });

  test.each([
    {
      name: 'a taken address',
      email: 'new@example.com',
      password: 'a long password',
      confirm: 'a long password',
    },
    { name: 'a short password', email: 'short@example.com', password: 'short', confirm: 'short' },
    {
      name: 'passwords that differ',
      email: 'differ@example.com',
      password: 'a long password',
      confirm: 'another one',
    },
    { name: 'no address', email: 'not-an-address', password: 'a long password', confirm: 'a long password' },
  ])('registration refuses $name', async (fields) => {
    await postForm(`${service.url}/auth/register`, {
      email: 'new@example.com',
      password: 'a long password',
      confirm: 'a long password',
    });
    const { status, html } = await postForm(`${service.url}/auth/register`, fields);
    expect(status).toBe(400);
    expect(html).toContain('role="alert"');
  });

  test('asking for verification mails a link, a few times at most', async () => {
    const user = await service.createUser('unverified@example.com', { emailVerified: false });
    const client = service.client({ token: user.token });
    const before = outboxMails(service).length;
    for (let i = 0; i < 3; i++)
      await expect(client.auth.requestEmailVerification.mutate()).resolves.toEqual({ success: true });
    expect(outboxMails(service).length).toBe(before + 3);
    expect((await failure(client.auth.requestEmailVerification.mutate())).data?.code).toBe(
      'TOO_MANY_REQUESTS',
    );
  });

  test('a forgotten password is reset through the mailed link', async () => {
    const user = await service.createUser('forgetful@example.com');
    expect((await postForm(`${service.url}/auth/forgot`, { email: user.email })).status).toBe(200);
    const mail = outboxMails(service).find(
      (m) => m.includes('To: forgetful@example.com') && m.includes('/auth/forgot?token='),
    );
    const token = /token=(\S+)/.exec(mail ?? '')?.[1] as string;
    expect((await fetch(`${service.url}/auth/forgot?token=${token}`)).status).toBe(200);
    expect(
      (await postForm(`${service.url}/auth/forgot`, { token, password: 'brand new password' })).status,
    ).toBe(200);
    expect((await failure(service.client({ token: user.token }).song.list.query())).data?.code).toBe(
      'UNAUTHORIZED',
    );
    await expect(
      service.client().auth.login.mutate({ email: user.email, password: 'brand new password' }),
    ).resolves.toHaveProperty('token');
  });

  test('a reset link that does not hold is refused before the new password is looked at (no hash spent)', async () => {
    for (const password of ['short', 'a long enough password']) {
      const { status, html } = await postForm(`${service.url}/auth/forgot`, { token: 'bogus', password });
      expect(status).toBe(400);
      expect(html).toContain('This link has expired or was used already. Ask for a new one.');
    }
  });

  test('pages escape what they echo', async () => {
    const { html } = await postForm(`${service.url}/auth/register`, {
      email: '"><script>alert(1)</script>',
      password: 'a long password',
      confirm: 'a long password',
    });
    expect(html).not.toContain('<script>');
  });
});
