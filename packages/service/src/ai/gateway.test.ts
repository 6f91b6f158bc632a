import { TRPCClientError } from '@trpc/client';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';
import { AI_TIMED_OUT, AI_UNAVAILABLE, AI_UNREACHABLE, AI_UNUSABLE, aiSettingsFromEnv } from './gateway.js';
import { startFakeAiEndpoint, type FakeAiEndpoint } from './fakeEndpoint.js';
import { readSuggestions } from './prompts.js';

const KEY = 'sk-test-secret-4711';

async function failure(call: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await call;
  } catch (error) {
    if (!(error instanceof TRPCClientError)) throw error;
    return { code: (error.data as { code: string }).code, message: error.message };
  }
  throw new Error('expected the call to fail');
}

const systemOf = (endpoint: FakeAiEndpoint, index: number) =>
  (endpoint.requests[index]!.body as { messages: { content: string }[] }).messages[0]!.content;
const userOf = (endpoint: FakeAiEndpoint, index: number) =>
  (endpoint.requests[index]!.body as { messages: { content: string }[] }).messages[1]!.content;

describe('settings from the environment', () => {
  test.each([
    { env: {}, expected: null },
    { env: { VERSARI_SERVICE_AI_BASE_URL: '  ' }, expected: null },
    {
      env: { VERSARI_SERVICE_AI_BASE_URL: 'http://127.0.0.1:9/v1', VERSARI_SERVICE_AI_MODEL: 'm' },
      expected: { baseUrl: 'http://127.0.0.1:9/v1', model: 'm', timeoutMs: 30_000 },
    },
    {
      env: {
        VERSARI_SERVICE_AI_BASE_URL: 'https://example.invalid/v1',
        VERSARI_SERVICE_AI_MODEL: 'm',
        VERSARI_SERVICE_AI_API_KEY: KEY,
        VERSARI_SERVICE_AI_TIMEOUT_MS: '500',
      },
      expected: { baseUrl: 'https://example.invalid/v1', model: 'm', timeoutMs: 500, apiKey: KEY },
    },
  ])('$env', ({ env, expected }) => {
    expect(aiSettingsFromEnv(env)).toEqual(expected);
  });

  test.each([
    [
      { VERSARI_SERVICE_AI_BASE_URL: 'not a url', VERSARI_SERVICE_AI_MODEL: 'm' },
      'VERSARI_SERVICE_AI_BASE_URL',
    ],
    [
      { VERSARI_SERVICE_AI_BASE_URL: 'file:///etc', VERSARI_SERVICE_AI_MODEL: 'm' },
      'VERSARI_SERVICE_AI_BASE_URL',
    ],
    [{ VERSARI_SERVICE_AI_BASE_URL: 'http://127.0.0.1:9/v1' }, 'VERSARI_SERVICE_AI_MODEL'],
    [
      {
        VERSARI_SERVICE_AI_BASE_URL: 'http://127.0.0.1:9/v1',
        VERSARI_SERVICE_AI_MODEL: 'm',
        VERSARI_SERVICE_AI_TIMEOUT_MS: '2s',
      },
      'VERSARI_SERVICE_AI_TIMEOUT_MS',
    ],
  ])('refuses %j naming %s', (env, name) => {
    expect(() => aiSettingsFromEnv(env)).toThrow(name);
  });
});

test.each([
  [
    '1. First line\n2. "Second line"\n\n3) \u201cThird\u201d\n- Fourth\n* Fifth\nSixth',
    ['First line', 'Second line', 'Third', 'Fourth', 'Fifth'],
  ],
  ['   \n\n', []],
  [`${'x'.repeat(700)}`, ['x'.repeat(500)]],
  ['10 little steps', ['10 little steps']],
])('the reply %j gives the candidates %j', (reply, expected) => {
  expect(readSuggestions(reply)).toEqual(expected);
});

describe('without an endpoint', () => {
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService();
    user = await service.createUser();
  });
  afterAll(() => service.stop());

  test('every AI procedure is not available', async () => {
    const c = service.client({ token: user.token });
    expect(await failure(c.ai.suggestLine.mutate({ lyrics: 'I walk alone.', tone: 'natural' }))).toEqual({
      code: 'NOT_IMPLEMENTED',
      message: AI_UNAVAILABLE,
    });
  });
});

describe('ai.suggestLine on the endpoint', () => {
  let endpoint: FakeAiEndpoint;
  let service: TestService;
  let user: TestUser;
  const logged: string[] = [];
  beforeAll(async () => {
    endpoint = await startFakeAiEndpoint();
    service = await startTestService({
      ai: { baseUrl: endpoint.baseUrl, model: 'fake-model', apiKey: KEY, timeoutMs: 1500 },
    });
    user = await service.createUser();
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const)
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
        logged.push(args.map(String).join(' '));
      });
  });
  afterAll(async () => {
    vi.restoreAllMocks();
    await service.stop();
    await endpoint.stop();
    // The key went to the endpoint and nowhere else.
    expect(logged.join('\n')).not.toContain(KEY);
  });
  afterEach(() => endpoint.reply({ kind: 'content', content: 'A line' }));

  test('the inline shape: the model, the key, the context and the cleaned candidates', async () => {
    endpoint.reply({ kind: 'content', content: '1. One\n2. \n3. "Two"\n4. Three\n5. Four' });
    const before = endpoint.requests.length;
    const answer = await service.client({ token: user.token }).ai.suggestLine.mutate({
      lyrics: '[Chorus]\nI walk',
      genre: 'folk',
      key: null,
      bpm: null,
      tone: 'poetic',
      songId: 'song_1',
      mode: 'complete-line',
      partialLine: 'I walk',
      cursorContext: { before: ['[Chorus]'], after: [], section: 'chorus' },
      preferredLanguage: 'de',
    });
    expect(answer).toEqual({ suggestions: ['One', 'Two', 'Three', 'Four'] });
    const request = endpoint.requests[before]!;
    expect(request.path).toBe('/v1/chat/completions');
    expect(request.authorization).toBe(`Bearer ${KEY}`);
    expect(request.body).toMatchObject({ model: 'fake-model' });
    const system = systemOf(endpoint, before);
    expect(system).toContain('Task: suggest-line.');
    expect(system).toContain('Tone: "poetic"');
    expect(system).toContain('genre "folk"');
    expect(system).not.toContain('key ');
    expect(system).toContain('"de"');
    expect(userOf(endpoint, before)).toContain('Unfinished line: "I walk"');
    expect(userOf(endpoint, before)).toContain('Section at the caret: "chorus"');
  });

  test('the panel shape asks for the next line', async () => {
    const before = endpoint.requests.length;
    await service
      .client({ token: user.token })
      .ai.suggestLine.mutate({ lyrics: 'I walk alone.', tone: 'raw' });
    expect(systemOf(endpoint, before)).toContain('lines that could follow');
    expect(userOf(endpoint, before)).not.toContain('Unfinished line');
  });

  test.each([
    { name: 'bpm 30', input: { bpm: 30 }, field: 'bpm' },
    { name: 'bpm 241', input: { bpm: 241 }, field: 'bpm' },
    { name: 'a genre of 51', input: { genre: 'g'.repeat(51) }, field: 'genre' },
    { name: 'a key of 21', input: { key: 'k'.repeat(21) }, field: 'key' },
    { name: 'a tone of 51', input: { tone: 't'.repeat(51) }, field: 'tone' },
    { name: 'lyrics of 50,001', input: { lyrics: 'l'.repeat(50_001) }, field: 'lyrics' },
    { name: 'a language of 11', input: { preferredLanguage: 'l'.repeat(11) }, field: 'preferredLanguage' },
    {
      name: 'a blank line to complete',
      input: { mode: 'complete-line', partialLine: ' ' },
      field: 'partialLine',
    },
    {
      name: 'a line to complete of 501',
      input: { mode: 'complete-line', partialLine: 'p'.repeat(501) },
      field: 'partialLine',
    },
    {
      name: '21 context lines',
      input: { cursorContext: { before: Array(21).fill('a'), after: [] } },
      field: 'cursorContext.before',
    },
    {
      name: 'a context line of 501',
      input: { cursorContext: { before: [], after: ['a'.repeat(501)] } },
      field: 'cursorContext.after.0',
    },
  ])('refuses $name naming $field', async ({ input, field }) => {
    const before = endpoint.requests.length;
    const { code, message } = await failure(
      service
        .client({ token: user.token })
        .ai.suggestLine.mutate({ lyrics: 'I walk alone.', tone: 'natural', ...input } as never),
    );
    expect(code).toBe('BAD_REQUEST');
    expect(message.startsWith(`${field}:`)).toBe(true);
    expect(endpoint.requests.length).toBe(before);
  });

  test.each([
    { name: 'HTTP 500', reply: { kind: 'status', status: 500 }, code: 'BAD_GATEWAY', message: AI_UNUSABLE },
    { name: 'HTTP 401', reply: { kind: 'status', status: 401 }, code: 'BAD_GATEWAY', message: AI_UNUSABLE },
    {
      name: 'HTML',
      reply: { kind: 'raw', body: '<html>busy</html>' },
      code: 'BAD_GATEWAY',
      message: AI_UNUSABLE,
    },
    {
      name: '{}',
      reply: { kind: 'raw', body: '{}', contentType: 'application/json' },
      code: 'BAD_GATEWAY',
      message: AI_UNUSABLE,
    },
    {
      name: 'no choices',
      reply: { kind: 'raw', body: '{"choices":[]}', contentType: 'application/json' },
      code: 'BAD_GATEWAY',
      message: AI_UNUSABLE,
    },
    {
      name: 'only blank lines',
      reply: { kind: 'content', content: '\n  \n' },
      code: 'BAD_GATEWAY',
      message: AI_UNUSABLE,
    },
    { name: 'a hang', reply: { kind: 'hang' }, code: 'GATEWAY_TIMEOUT', message: AI_TIMED_OUT },
  ] as const)('$name answers $code and the service lives', async ({ reply, code, message }) => {
    endpoint.reply(reply);
    const c = service.client({ token: user.token });
    expect(await failure(c.ai.suggestLine.mutate({ lyrics: 'I walk alone.', tone: 'natural' }))).toEqual({
      code,
      message,
    });
    endpoint.reply({ kind: 'content', content: 'Still here' });
    expect(await c.ai.suggestLine.mutate({ lyrics: 'I walk alone.', tone: 'natural' })).toEqual({
      suggestions: ['Still here'],
    });
  });
});
// The service's own time-out is far beyond the test's bound here: only the page's abort can end the call in time.
test('a request the page gives up on ends the call to the endpoint', async () => {
  const endpoint = await startFakeAiEndpoint({ kind: 'hang' });
  const service = await startTestService({
    ai: { baseUrl: endpoint.baseUrl, model: 'm', timeoutMs: 600_000 },
  });
  try {
    const user = await service.createUser();
    const controller = new AbortController();
    const call = service
      .client({ token: user.token })
      .ai.suggestLine.mutate({ lyrics: 'I walk alone.', tone: 'natural' }, { signal: controller.signal });
    const upstream = await endpoint.received(1);
    controller.abort();
    await expect(call).rejects.toThrow();
    expect(await upstream.closed).toEqual({ abandoned: true });
  } finally {
    await service.stop();
    await endpoint.stop();
  }
});

test('an endpoint that cannot be reached answers BAD_GATEWAY', async () => {
  const gone = await startFakeAiEndpoint();
  await gone.stop();
  const service = await startTestService({ ai: { baseUrl: gone.baseUrl, model: 'm', timeoutMs: 5000 } });
  try {
    const user = await service.createUser();
    expect(
      await failure(
        service.client({ token: user.token }).ai.suggestLine.mutate({ lyrics: 'x', tone: 'natural' }),
      ),
    ).toEqual({ code: 'BAD_GATEWAY', message: AI_UNREACHABLE });
  } finally {
    await service.stop();
  }
});
