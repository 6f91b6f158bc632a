// A loopback stand-in for an OpenAI-compatible chat-completions endpoint, for tests and for trying the AI features
// without a network: canned replies or faults, and a record of every request it took.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  path: string;
  authorization: string | null;
  /** The parsed JSON body, or the raw text when it was not JSON. */
  body: unknown;
  /** Resolves when the connection ended, with whether that happened before the answer was sent. */
  closed: Promise<{ abandoned: boolean }>;
}

export type FakeReply =
  /** A completion whose first choice holds this text, after `delayMs` when given. */
  | { kind: 'content'; content: string; delayMs?: number }
  | { kind: 'status'; status: number; body?: string }
  /** Any body with status 200, e.g. HTML or `{}`. */
  | { kind: 'raw'; body: string; contentType?: string }
  /** Never answers (until the endpoint stops). */
  | { kind: 'hang' };

export type FakeReplier = (request: RecordedRequest) => FakeReply;

export interface FakeAiEndpoint {
  /** The ".../v1" address to configure as the base. */
  baseUrl: string;
  requests: RecordedRequest[];
  /** Replaces how the next requests are answered. */
  reply(replier: FakeReply | FakeReplier): void;
  /** Resolves once `count` requests have arrived. */
  received(count: number): Promise<RecordedRequest>;
  stop(): Promise<void>;
}

export const completion = (content: string) => ({
  id: 'chatcmpl-fake',
  object: 'chat.completion',
  created: 0,
  model: 'fake',
  choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
});

async function readText(req: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString('utf8');
}

export async function startFakeAiEndpoint(
  initial: FakeReply | FakeReplier = { kind: 'content', content: 'A line' },
  port = 0,
): Promise<FakeAiEndpoint> {
  let replier: FakeReplier = typeof initial === 'function' ? initial : () => initial;
  const requests: RecordedRequest[] = [];
  const waiters: { count: number; resolve(request: RecordedRequest): void }[] = [];
  const hanging = new Set<ServerResponse>();

  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    // Page tests run the service under a DOM whose fetch asks as a browser would.
    res.setHeader('access-control-allow-origin', '*');
    if (req.method === 'OPTIONS') {
      res
        .writeHead(204, {
          'access-control-allow-methods': 'POST',
          'access-control-allow-headers': 'authorization, content-type, accept',
        })
        .end();
      return;
    }
    let abandonedAt: ((value: { abandoned: boolean }) => void) | undefined;
    const closed = new Promise<{ abandoned: boolean }>((resolve) => (abandonedAt = resolve));
    res.once('close', () => abandonedAt?.({ abandoned: !res.writableEnded }));
    const text = await readText(req);
    let body: unknown = text;
    try {
      body = JSON.parse(text);
    } catch {
      // Kept as text.
    }
    const request: RecordedRequest = {
      method: req.method ?? '',
      path: new URL(req.url ?? '/', 'http://127.0.0.1').pathname,
      authorization: req.headers.authorization ?? null,
      body,
      closed,
    };
    requests.push(request);
    for (const waiter of waiters.filter((w) => requests.length >= w.count)) {
      waiters.splice(waiters.indexOf(waiter), 1);
      waiter.resolve(request);
    }
    if (request.method !== 'POST' || !request.path.endsWith('/chat/completions')) {
      res.writeHead(404, { 'content-type': 'application/json' }).end('{"error":"not found"}');
      return;
    }
    const reply = replier(request);
    switch (reply.kind) {
      case 'content':
        if (reply.delayMs) {
          hanging.add(res);
          await new Promise((resolve) => setTimeout(resolve, reply.delayMs));
          hanging.delete(res);
          if (res.destroyed) return;
        }
        res
          .writeHead(200, { 'content-type': 'application/json' })
          .end(JSON.stringify(completion(reply.content)));
        return;
      case 'status':
        res
          .writeHead(reply.status, { 'content-type': 'application/json' })
          .end(reply.body ?? '{"error":"fault"}');
        return;
      case 'raw':
        res.writeHead(200, { 'content-type': reply.contentType ?? 'text/html' }).end(reply.body);
        return;
      case 'hang':
        hanging.add(res);
        res.once('close', () => hanging.delete(res));
        return;
    }
  };

  const server: Server = createServer((req, res) => {
    handle(req, res).catch(() => res.destroy());
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve());
  });
  const address = server.address() as AddressInfo;
  return {
    baseUrl: `http://127.0.0.1:${address.port}/v1`,
    requests,
    reply(next) {
      replier = typeof next === 'function' ? next : () => next;
    },
    received: (count) =>
      requests.length >= count
        ? Promise.resolve(requests[count - 1]!)
        : new Promise((resolve) => waiters.push({ count, resolve })),
    stop: () =>
      new Promise<void>((resolve) => {
        for (const res of hanging) res.destroy();
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
