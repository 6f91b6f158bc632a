import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';
import { startFakeAiEndpoint, type FakeAiEndpoint, type FakeReply } from './fakeEndpoint.js';
import { AI_UNAVAILABLE, AI_UNUSABLE } from './gateway.js';
import { readMetaphors } from './metaphors.js';
import { readSuggestions } from './prompts.js';

async function failure(call: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await call;
  } catch (error) {
    if (!(error instanceof TRPCClientError)) throw error;
    return { code: (error.data as { code: string }).code, message: error.message };
  }
  throw new Error('expected the call to fail');
}

test.each([
  ["'Cause I'm walkin'", "'Cause I'm walkin'"],
  ["Nothin' but the night", "Nothin' but the night"],
  ["'Til the morning comes", "'Til the morning comes"],
  ['"Under the bridge"', 'Under the bridge'],
  ['“Under the bridge”', 'Under the bridge'],
  ["'Under the bridge'", 'Under the bridge'],
  ["\"'Cause I'm walkin'\"", "'Cause I'm walkin'"],
  ['"Half a quote', '"Half a quote'],
  ['She said "stay" and left', 'She said "stay" and left'],
  ["The boys' song", "The boys' song"],
])('the AI line %j reads %j', (line, expected) => {
  expect(readSuggestions(`1. ${line}`)).toEqual([expected]);
  expect(readMetaphors(`Metaphor: ${line}`, 1).metaphors).toEqual([expected]);
});

describe('ai.aiRhymes on the endpoint', () => {
  let endpoint: FakeAiEndpoint;
  let service: TestService;
  let bare: TestService;
  let user: TestUser;
  let bareUser: TestUser;
  beforeAll(async () => {
    endpoint = await startFakeAiEndpoint();
    [service, bare] = await Promise.all([
      startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 5000 } }),
      startTestService(),
    ]);
    [user, bareUser] = await Promise.all([service.createUser(), bare.createUser()]);
  });
  afterAll(async () => {
    await Promise.all([service.stop(), bare.stop()]);
    await endpoint.stop();
  });
  const rhymes = (input: { word: string; count: number; preferredLanguage?: string }) =>
    service.client({ token: user.token }).ai.aiRhymes.query(input);

  test('the word, the count and the language go in the prompt as data; the answer is the rhymes', async () => {
    endpoint.reply({ kind: 'content', content: 'desire\nhigher\nempire' });
    expect(await rhymes({ word: 'fire', count: 10, preferredLanguage: 'es' })).toEqual({
      rhymes: ['desire', 'higher', 'empire'],
    });
    const [system, asked] = (endpoint.requests.at(-1)!.body as { messages: { content: string }[] }).messages;
    expect(system!.content).toContain('Task: ai-rhymes.');
    expect(system!.content).toContain('Suggest 10 ');
    expect(system!.content).toContain('"es"');
    expect(asked!.content).toBe('Word: "fire"');
  });

  // Distinct made-up words: the number in letters.
  const many = Array.from(
    { length: 10_000 },
    (_, i) => `${[...i.toString(26)].map((d) => String.fromCharCode(97 + parseInt(d, 26))).join('')}yre`,
  );
  test.each<{ what: string; reply: FakeReply; count: number; expected: string[] | 'unusable' }>([
    {
      what: 'numbered, bulleted and quoted lines',
      reply: { kind: 'content', content: '1. "desire"\n- higher\n3) live wire.' },
      count: 10,
      expected: ['desire', 'higher', 'live wire'],
    },
    {
      what: 'prose',
      reply: {
        kind: 'content',
        content:
          'Sure! Here are some rhymes for "fire": they work well in a chorus, especially with a strong beat.',
      },
      count: 10,
      expected: 'unusable',
    },
    {
      what: 'a sentence with commas',
      reply: { kind: 'content', content: 'Fire is hard to rhyme, sadly, in most songs.' },
      count: 10,
      expected: 'unusable',
    },
    {
      what: 'a comma list',
      reply: { kind: 'content', content: 'desire, higher, and wire.' },
      count: 10,
      expected: ['desire', 'higher', 'and wire'],
    },
    {
      what: 'prose around a list',
      reply: {
        kind: 'content',
        content: 'Here are some rhymes for fire:\n\ndesire\nhigher\n\nI hope these help!',
      },
      count: 10,
      expected: ['desire', 'higher'],
    },
    {
      what: 'a JSON list',
      reply: { kind: 'content', content: '["desire", "higher", 7, "choir"]' },
      count: 10,
      expected: ['desire', 'higher', 'choir'],
    },
    {
      what: 'a JSON object holding the list',
      reply: { kind: 'content', content: '{"rhymes": ["desire", "Fire", "DESIRE", "wire"]}' },
      count: 10,
      expected: ['desire', 'wire'],
    },
    {
      what: 'JSON without a list',
      reply: { kind: 'content', content: '{"answer": "desire"}' },
      count: 10,
      expected: 'unusable',
    },
    {
      what: '10,000 words, on one line',
      reply: { kind: 'content', content: many.join(', ') },
      count: 3,
      expected: many.slice(0, 3),
    },
    {
      what: '10,000 words, one per line',
      reply: { kind: 'content', content: many.join('\n') },
      count: 10,
      expected: many.slice(0, 10),
    },
    { what: 'nothing', reply: { kind: 'content', content: '' }, count: 10, expected: 'unusable' },
    {
      what: 'an HTML page',
      reply: { kind: 'raw', body: '<html>busy</html>' },
      count: 10,
      expected: 'unusable',
    },
    { what: 'a server error', reply: { kind: 'status', status: 500 }, count: 10, expected: 'unusable' },
  ])('an endpoint answering $what', async ({ reply, count, expected }) => {
    endpoint.reply(reply);
    if (expected === 'unusable') {
      expect(await failure(rhymes({ word: 'fire', count }))).toEqual({
        code: 'BAD_GATEWAY',
        message: AI_UNUSABLE,
      });
    } else {
      expect((await rhymes({ word: 'fire', count })).rhymes).toEqual(expected);
    }
  });

  test.each([
    { what: 'an empty word', input: { word: '  ', count: 5 } },
    { what: 'a word of 101', input: { word: 'a'.repeat(101), count: 5 } },
    { what: 'a count of 11', input: { word: 'fire', count: 11 } },
    { what: 'a count of 0', input: { word: 'fire', count: 0 } },
  ])('refuses $what without asking the endpoint', async ({ input }) => {
    const before = endpoint.requests.length;
    expect((await failure(rhymes(input))).code).toBe('BAD_REQUEST');
    expect(endpoint.requests.length).toBe(before);
  });

  test('a service without an endpoint says so', async () => {
    expect(
      await failure(bare.client({ token: bareUser.token }).ai.aiRhymes.query({ word: 'fire', count: 5 })),
    ).toEqual({ code: 'NOT_IMPLEMENTED', message: AI_UNAVAILABLE });
  });
});
