// However many accounts ask at once, the calls to the AI endpoint and the answer bytes they hold stay bounded.
import { once } from 'node:events';
import { createServer, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

import { TRPCError } from '@trpc/server';
import { afterEach, expect, test } from 'vitest';

import { AI_BUSY, createAiGateway, MAX_AI_CALLS_IN_FLIGHT } from './gateway.js';

const PREFIX = '{"choices":[{"message":{"content":"';
const SUFFIX = '"}}]}';

/** An endpoint that starts each answer with `bytes` of content and holds its end until `finish` is called. */
async function holdingEndpoint(bytes: number) {
  const held: ServerResponse[] = [];
  const server = createServer((req, res) => {
    req.resume();
    res.writeHead(200, { 'content-type': 'application/json' });
    res.write(PREFIX + 'x'.repeat(bytes));
    held.push(res);
    server.emit('held', held.length);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1`;
  return {
    gateway: createAiGateway({ baseUrl: url, model: 'm', timeoutMs: 60_000 }),
    held,
    /** Resolves once `n` answers are held. */
    holding: async (n: number) => {
      while (held.length < n) await once(server, 'held');
    },
    finish: () => held.splice(0).forEach((res) => res.end(SUFFIX)),
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

let close: (() => void) | null = null;
afterEach(() => close?.());

const outcome = (call: Promise<string>) =>
  call.then(
    (text) => ({ ok: text.length }),
    (error: unknown) => (error instanceof TRPCError ? { refused: [error.code, error.message] } : { error }),
  );

test('beyond the calls in flight over all accounts, a call is refused at once as busy', async () => {
  const endpoint = await holdingEndpoint(10);
  close = endpoint.close;
  const ask = () => outcome(endpoint.gateway.complete([{ role: 'user', content: 'hi' }]));
  const calls = Array.from({ length: MAX_AI_CALLS_IN_FLIGHT }, ask);
  await endpoint.holding(MAX_AI_CALLS_IN_FLIGHT);
  expect(await ask()).toEqual({ refused: ['TOO_MANY_REQUESTS', AI_BUSY] });
  expect(endpoint.held).toHaveLength(MAX_AI_CALLS_IN_FLIGHT);
  endpoint.finish();
  expect(await Promise.all(calls)).toEqual(Array(MAX_AI_CALLS_IN_FLIGHT).fill({ ok: 10 }));
  const after = ask();
  await endpoint.holding(1);
  endpoint.finish();
  expect(await after).toEqual({ ok: 10 });
});

test('answers held together stay within the bytes bound: the calls past it end as busy', async () => {
  const size = 3 * 1024 * 1024;
  const endpoint = await holdingEndpoint(size);
  close = endpoint.close;
  const ask = () => outcome(endpoint.gateway.complete([{ role: 'user', content: 'hi' }]));
  // Eight answers of 3 MiB: 24 MiB, where 16 MiB may be held.
  const calls = Array.from({ length: 8 }, ask);
  let settled = 0;
  let wake = () => {};
  for (const call of calls)
    void call.then(() => {
      settled++;
      wake();
    });
  await endpoint.holding(8);
  // At least three cannot be held whole: they end without the answers' ends.
  while (settled < 3) await new Promise<void>((resolve) => (wake = resolve));
  endpoint.finish();
  const results = await Promise.all(calls);
  const busy = results.filter((r) => !('ok' in r));
  expect(busy.length).toBeGreaterThanOrEqual(3);
  expect(new Set(busy.map((r) => JSON.stringify(r)))).toEqual(
    new Set([JSON.stringify({ refused: ['TOO_MANY_REQUESTS', AI_BUSY] })]),
  );
  expect(results.filter((r) => 'ok' in r)).toEqual(Array(8 - busy.length).fill({ ok: size }));
  // Everything held was given back.
  const after = ask();
  await endpoint.holding(1);
  endpoint.finish();
  expect(await after).toEqual({ ok: size });
});
