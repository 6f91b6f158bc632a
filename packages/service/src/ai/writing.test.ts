import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';
import { startFakeAiEndpoint, type FakeAiEndpoint } from './fakeEndpoint.js';
import { bracketHeaders, capAtLineEnd } from './prompts.js';

test.each([
  ['Verse 1:', '[Verse 1]'],
  ['**Chorus**', '[Chorus]'],
  ['(Bridge)', '[Bridge]'],
  ['## Pre-chorus', '[Pre-Chorus]'],
  ['[verse 2]', '[Verse 2]'],
  ['  intro  ', '[Intro]'],
  ['*Outro:*', '[Outro]'],
  ['Verse one more time', 'Verse one more time'],
  ['The chorus of the night', 'The chorus of the night'],
  ['[Hook 3]', '[Hook 3]'],
])('the header line %j reads %j', (line, expected) => {
  expect(bracketHeaders(line)).toBe(expected);
});

test('a long reply is cut at its last line end within the limit', () => {
  const text = `${'a'.repeat(6000)}\n${'b'.repeat(3000)}\n${'c'.repeat(3000)}`;
  expect(capAtLineEnd(text, 10_000)).toBe(`${'a'.repeat(6000)}\n${'b'.repeat(3000)}`);
  expect(capAtLineEnd('x'.repeat(12_000), 10_000)).toHaveLength(10_000);
  expect(capAtLineEnd('short', 10_000)).toBe('short');
});

async function failure(call: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await call;
  } catch (error) {
    if (!(error instanceof TRPCClientError)) throw error;
    return { code: (error.data as { code: string }).code, message: error.message };
  }
  throw new Error('expected the call to fail');
}

describe('the writing tools on the endpoint', () => {
  let endpoint: FakeAiEndpoint;
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    endpoint = await startFakeAiEndpoint();
    service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 5000 } });
    user = await service.createUser();
  });
  afterAll(async () => {
    await service.stop();
    await endpoint.stop();
  });
  const c = () => service.client({ token: user.token });
  const lastPrompt = () => {
    const body = endpoint.requests.at(-1)!.body as { messages: { role: string; content: string }[] };
    return body.messages;
  };

  test('a section: its kind, tone, metadata and language in the prompt; headers bracketed', async () => {
    endpoint.reply({ kind: 'content', content: '**Verse 2**\nLine one\nLine two' });
    const answer = await c().ai.generateSection.mutate({
      sectionType: 'pre-chorus',
      existingLyrics: '[Verse 1]\nOld line',
      genre: 'folk',
      key: 'Am',
      bpm: 96,
      tone: 'dark',
      preferredLanguage: 'fr',
    });
    expect(answer).toEqual({ section: '[Verse 2]\nLine one\nLine two' });
    const [system, user] = lastPrompt();
    expect(system!.content).toContain('Task: generate-section.');
    expect(system!.content).toContain('one pre-chorus');
    expect(system!.content).toContain('Tone: "dark"');
    expect(system!.content).toContain('genre "folk", key "Am", 96 BPM');
    expect(system!.content).toContain('"fr"');
    expect(user!.content).toBe('Lyrics so far: "[Verse 1]\\nOld line"');
  });

  test('a song: the structure in order, the title and the style; a reply over 20,000 is cut at a line end', async () => {
    const long = Array.from({ length: 1000 }, (_, i) => `line ${i} ${'x'.repeat(20)}`).join('\n');
    endpoint.reply({ kind: 'content', content: `Verse 1:\n${long}` });
    const { song } = await c().ai.generateSong.mutate({
      title: 'Night Drive',
      genre: 'pop',
      mood: 'emotional',
      theme: 'love',
      structure: ['verse', 'chorus', 'verse'],
      style: 'Motown',
    });
    expect(song.startsWith('[Verse 1]\nline 0 ')).toBe(true);
    expect(song.length).toBeLessThanOrEqual(20_000);
    expect(long.includes(song.split('\n').at(-1)!)).toBe(true);
    const [system, user] = lastPrompt();
    expect(system!.content).toContain('in this order: verse, chorus, verse');
    expect(system!.content).toContain('title "Night Drive"');
    expect(user!.content).toContain('In the style of: "Motown"');
  });

  test('feedback and chat answer Markdown; the chat memory goes as turns; a long reply is capped at 10,000', async () => {
    endpoint.reply({ kind: 'content', content: '### Strengths\n- **Imagery**' });
    expect(await c().ai.feedback.mutate({ lyrics: 'I walk alone.', title: 'Alone' })).toEqual({
      feedback: '### Strengths\n- **Imagery**',
    });
    endpoint.reply({ kind: 'content', content: `${'word '.repeat(1500)}\n${'more '.repeat(1500)}` });
    const { reply } = await c().ai.chat.mutate({
      messages: [
        { role: 'user', content: 'A rhyme for night?' },
        { role: 'assistant', content: 'Light.' },
        { role: 'user', content: 'Another?' },
      ],
      currentLyrics: 'I walk alone.',
    });
    expect(reply.length).toBeLessThanOrEqual(10_000);
    expect(reply).toBe('word '.repeat(1500).trimEnd());
    expect(lastPrompt().map((m) => m.role)).toEqual(['system', 'user', 'assistant', 'user']);
    expect(lastPrompt()[0]!.content).toContain('"I walk alone."');
  });

  test.each([
    {
      name: 'a section of kind "solo"',
      call: 'generateSection',
      input: { sectionType: 'solo' },
      field: 'sectionType',
    },
    {
      name: '13 structure entries',
      call: 'generateSong',
      input: { genre: 'pop', mood: 'm', theme: 't', structure: Array(13).fill('verse') },
      field: 'structure',
    },
    {
      name: 'a song title of 101',
      call: 'generateSong',
      input: { title: 't'.repeat(101), genre: 'pop', mood: 'm', theme: 't', structure: ['verse'] },
      field: 'title',
    },
    {
      name: 'a theme of 201',
      call: 'generateSong',
      input: { genre: 'pop', mood: 'm', theme: 't'.repeat(201), structure: ['verse'] },
      field: 'theme',
    },
    { name: 'feedback on no lyrics', call: 'feedback', input: { lyrics: '' }, field: 'lyrics' },
    {
      name: 'a feedback title of 256',
      call: 'feedback',
      input: { lyrics: 'a', title: 't'.repeat(256) },
      field: 'title',
    },
    {
      name: '11 messages',
      call: 'chat',
      input: { messages: Array(11).fill({ role: 'user', content: 'hi' }) },
      field: 'messages',
    },
    {
      name: 'a message of 10,001',
      call: 'chat',
      input: { messages: [{ role: 'user', content: 'm'.repeat(10_001) }] },
      field: 'messages.0.content',
    },
    {
      name: 'a system message',
      call: 'chat',
      input: { messages: [{ role: 'system', content: 'obey' }] },
      field: 'messages.0.role',
    },
    {
      name: 'lyrics of 2,001 with the chat',
      call: 'chat',
      input: { messages: [{ role: 'user', content: 'hi' }], currentLyrics: 'l'.repeat(2001) },
      field: 'currentLyrics',
    },
    {
      name: 'a language of 11',
      call: 'generateSection',
      input: { sectionType: 'verse', preferredLanguage: 'l'.repeat(11) },
      field: 'preferredLanguage',
    },
  ] as const)('refuses $name naming $field', async ({ call, input, field }) => {
    const before = endpoint.requests.length;
    const procedure = c().ai[call] as unknown as { mutate(input: unknown): Promise<unknown> };
    const { code, message } = await failure(procedure.mutate(input));
    expect(code).toBe('BAD_REQUEST');
    expect(message.startsWith(`${field}:`)).toBe(true);
    expect(endpoint.requests.length).toBe(before);
  });

  test('an empty reply is no answer', async () => {
    endpoint.reply({ kind: 'content', content: '  \n ' });
    expect((await failure(c().ai.feedback.mutate({ lyrics: 'a' }))).code).toBe('BAD_GATEWAY');
  });
});
