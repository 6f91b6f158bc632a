import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { TOO_MUCH_FEEDBACK } from '../db/feedback.js';
import { LICENSES_UNAVAILABLE } from '../licences/list.js';
import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';

const diagnostics = { platform: 'desktop' as const, appVersion: '0.1.5' };

describe('feedback.submit', () => {
  const clock = testClock();
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService({ clock });
    user = await service.createUser();
  });
  afterAll(() => service.stop());

  const submit = (input: Record<string, unknown>) =>
    service
      .client({ token: user.token })
      .feedback.submit.mutate({ category: 'bug', message: 'It broke.', diagnostics, ...input } as never);

  test('a submission is kept with its account, trimmed, with its diagnostics and time', async () => {
    const answer = await submit({
      category: 'idea',
      message: '  More rhymes, please.\n',
      email: ' me@example.com ',
      diagnostics: { ...diagnostics, articleId: 'voice-commands', route: '/songs', locale: 'en-GB' },
    });
    expect(answer).toEqual({ ok: true });
    const rows = service.rows<Record<string, unknown>>(
      "SELECT user_id, category, message, email, diagnostics, created_at FROM feedback WHERE category = 'idea'",
    );
    expect(rows).toEqual([
      {
        user_id: user.id,
        category: 'idea',
        message: 'More rhymes, please.',
        email: 'me@example.com',
        diagnostics: JSON.stringify({
          platform: 'desktop',
          appVersion: '0.1.5',
          articleId: 'voice-commands',
          route: '/songs',
          locale: 'en-GB',
        }),
        created_at: clock.now(),
      },
    ]);
  });

  test('without an address nothing is stored for it', async () => {
    await submit({ category: 'question', message: 'How do I export?' });
    expect(service.rows("SELECT email FROM feedback WHERE category = 'question'")).toEqual([{ email: null }]);
  });

  test.each([
    { field: 'message', input: { message: '   ' } },
    { field: 'message', input: { message: 'x'.repeat(5001) } },
    { field: 'category', input: { category: 'praise' } },
    { field: 'email', input: { email: 'not an address' } },
    { field: 'email', input: { email: '   ' } },
    { field: 'email', input: { email: `${'a'.repeat(310)}@example.com` } },
    { field: 'diagnostics.platform', input: { diagnostics: { ...diagnostics, platform: 'tv' } } },
    {
      field: 'diagnostics.appVersion',
      input: { diagnostics: { ...diagnostics, appVersion: '1'.repeat(51) } },
    },
    {
      field: 'diagnostics.articleId',
      input: { diagnostics: { ...diagnostics, articleId: 'a'.repeat(201) } },
    },
    { field: 'diagnostics.route', input: { diagnostics: { ...diagnostics, route: '/'.repeat(501) } } },
    { field: 'diagnostics.locale', input: { diagnostics: { ...diagnostics, locale: 'x'.repeat(36) } } },
  ])('$field out of bounds is refused naming it', async ({ field, input }) => {
    const before = service.rows('SELECT id FROM feedback').length;
    const error = await failure(submit(input));
    expect(error.data?.code).toBe('BAD_REQUEST');
    expect(error.message.startsWith(`${field}: `)).toBe(true);
    expect(service.rows('SELECT id FROM feedback').length).toBe(before);
  });

  test('the limits themselves are accepted', async () => {
    await expect(
      submit({
        message: 'x'.repeat(5000),
        email: `${'a'.repeat(308)}@example.com`,
        diagnostics: {
          platform: 'web',
          appVersion: '1'.repeat(50),
          articleId: 'a'.repeat(200),
          route: '/'.repeat(500),
          locale: 'x'.repeat(35),
        },
      }),
    ).resolves.toEqual({ ok: true });
  });

  test('without a session the call is refused', async () => {
    const error = await failure(
      service.client().feedback.submit.mutate({ category: 'bug', message: 'Hello', diagnostics }),
    );
    expect(error.data?.code).toBe('UNAUTHORIZED');
  });

  test('an account sends at most 30 an hour, and one address at most 100 over all its accounts', async () => {
    clock.advance(60 * 60_000 + 1);
    const stored = () => service.rows('SELECT id FROM feedback').length;
    const writers = await Promise.all([1, 2, 3, 4].map(() => service.createUser()));
    const send = (writer: TestUser) =>
      service
        .client({ token: writer.token })
        .feedback.submit.mutate({ category: 'idea', message: 'More', diagnostics });
    const before = stored();
    const [first, second, third, fourth] = writers as [TestUser, TestUser, TestUser, TestUser];
    for (let i = 0; i < 30; i++) await send(first);
    const tooMany = await failure(send(first));
    expect([tooMany.data?.code, tooMany.message]).toEqual(['TOO_MANY_REQUESTS', TOO_MUCH_FEEDBACK]);
    for (let i = 0; i < 30; i++) await send(second);
    for (let i = 0; i < 30; i++) await send(third);
    for (let i = 0; i < 10; i++) await send(fourth);
    // The address's hundredth was the fourth account's tenth.
    expect((await failure(send(fourth))).message).toBe(TOO_MUCH_FEEDBACK);
    expect(stored()).toBe(before + 100);
    clock.advance(60 * 60_000 + 1);
    await expect(send(first)).resolves.toEqual({ ok: true });
  });

  test('deleting the account deletes its feedback', async () => {
    const leaving = await service.createUser();
    await service
      .client({ token: leaving.token })
      .feedback.submit.mutate({ category: 'bug', message: 'Bye', diagnostics });
    await service
      .client({ token: leaving.token })
      .user.deleteMyAccount.mutate({ password: leaving.password, confirm: true });
    expect(service.rows('SELECT id FROM feedback WHERE user_id = ?', leaving.id)).toEqual([]);
  });
});

describe('licenses.list', () => {
  const folder = mkdtempSync(join(tmpdir(), 'versari-licences-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));
  const entry = {
    id: 'npm:react',
    name: 'React',
    usedFor: 'The interface',
    licenseName: 'MIT',
    copyright: 'Copyright (c) Meta Platforms, Inc. and affiliates.',
    licenseUrl: 'https://opensource.org/license/mit',
    licenseText: 'MIT License …',
  };

  test('serves the list the build wrote, publicly', async () => {
    const path = join(folder, 'licenses.json');
    writeFileSync(path, JSON.stringify([entry]));
    const service = await startTestService({ licensesPath: path });
    try {
      expect(await service.client().licenses.list.query()).toEqual([entry]);
    } finally {
      await service.stop();
    }
  });

  test('the answer is made once and carries an ETag; a client holding it gets a 304', async () => {
    const path = join(folder, 'etag.json');
    writeFileSync(path, JSON.stringify([entry]));
    const service = await startTestService({ licensesPath: path });
    try {
      const url = `${service.url}/api/trpc/licenses.list?batch=1&input=${encodeURIComponent(
        JSON.stringify({ 0: { json: null, meta: { values: ['undefined'] } } }),
      )}`;
      const first = await fetch(url);
      const etag = first.headers.get('etag');
      expect([first.status, etag, first.headers.get('cache-control')]).toEqual([
        200,
        expect.stringMatching(/^"[\w-]{43}"$/),
        'no-cache',
      ]);
      const body = await first.text();
      // The file changes under a running service: the list read once stands.
      writeFileSync(path, JSON.stringify([entry, { ...entry, id: 'npm:other' }]));
      const again = await fetch(url);
      expect([again.status, again.headers.get('etag'), await again.text()]).toEqual([200, etag, body]);
      const held = await fetch(url, { headers: { 'if-none-match': etag as string } });
      expect([held.status, await held.text()]).toEqual([304, '']);
      expect(await service.client().licenses.list.query()).toEqual([entry]);
    } finally {
      await service.stop();
    }
  });

  test.each([
    { name: 'missing', contents: null },
    { name: 'not JSON', contents: '{' },
    { name: 'not a list of licences', contents: '[{}]' },
    {
      name: 'a link that is not https',
      contents: JSON.stringify([{ ...entry, licenseUrl: 'http://x.org' }]),
    },
  ])(
    'a list $name is answered as unavailable, and read again once it is there',
    async ({ name, contents }) => {
      const path = join(folder, `${name}.json`);
      if (contents !== null) writeFileSync(path, contents);
      const service = await startTestService({ licensesPath: path });
      try {
        const error = await failure(service.client().licenses.list.query());
        expect(error.data?.code).toBe('SERVICE_UNAVAILABLE');
        expect(error.message).toBe(LICENSES_UNAVAILABLE);
        writeFileSync(path, JSON.stringify([entry]));
        expect(await service.client().licenses.list.query()).toEqual([entry]);
      } finally {
        await service.stop();
      }
    },
  );
});
