// Connections as a program that means harm holds them: many from one address, silent ones, ones that stop half
// way through a request, and a body that never ends. Each is closed in seconds, and a real sign-in is answered.
import { connect, type Socket } from 'node:net';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { HEADERS_TIMEOUT_MS, MAX_CONNECTIONS_PER_ADDRESS, REQUEST_TIMEOUT_MS } from './server.js';
import { startTestService, type TestService, type TestUser } from './testing.js';

let service: TestService;
let user: TestUser;
beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
});
afterAll(() => service?.stop());

const port = () => Number(new URL(service.url).port);

/** A raw connection from the given loopback address, once connected. */
function open(localAddress = '127.0.0.1'): Promise<Socket> {
  return new Promise((resolve, reject) => {
    const socket = connect({ host: '127.0.0.1', port: port(), localAddress }, () => resolve(socket));
    socket.once('error', reject);
  });
}

/** Resolves with what the service wrote once it closes the connection. */
function closed(socket: Socket): Promise<string> {
  return new Promise((resolve) => {
    let text = '';
    socket.on('data', (chunk: Buffer) => (text += chunk.toString()));
    socket.on('error', () => undefined);
    socket.once('close', () => resolve(text));
  });
}

const signIn = async () =>
  (await service.client().auth.login.mutate({ email: user.email, password: user.password })).user.email;

describe('connections', () => {
  test(`beyond ${MAX_CONNECTIONS_PER_ADDRESS} from one address each new one is closed at once; others still sign in`, async () => {
    const sockets: Socket[] = [];
    const ends: Promise<number>[] = [];
    try {
      for (let i = 0; i < MAX_CONNECTIONS_PER_ADDRESS + 20; i++) {
        const socket = await open('127.0.0.2');
        sockets.push(socket);
        ends.push(closed(socket).then(() => i));
      }
      // The first twenty to close are the twenty over the bound, long before any timeout.
      const first = await new Promise<number[]>((resolve) => {
        const seen: number[] = [];
        for (const end of ends)
          void end.then((i) => {
            seen.push(i);
            if (seen.length === 20) resolve(seen);
          });
      });
      expect(first.every((i) => i >= MAX_CONNECTIONS_PER_ADDRESS)).toBe(true);
      expect(await signIn()).toBe(user.email);
    } finally {
      for (const socket of sockets) socket.destroy();
    }
  });

  test('a silent connection and one with half its headers end at the headers timeout, one with half its body at the request timeout', async () => {
    const silent = await open();
    const halfHeaders = await open();
    const halfBody = await open();
    halfHeaders.write('POST /api/trpc/auth.login?batch=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n');
    halfBody.write(
      'POST /api/trpc/auth.login?batch=1 HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-type: application/json\r\ncontent-length: 1000\r\n\r\n{"0":',
    );
    const started = performance.now();
    const [, , body] = await Promise.all([closed(silent), closed(halfHeaders), closed(halfBody)]);
    // Bounded by the test's own time: a service that waits minutes for them never gets here.
    expect(performance.now() - started).toBeLessThan(REQUEST_TIMEOUT_MS + HEADERS_TIMEOUT_MS);
    expect(body).toMatch(/^HTTP\/1\.1 408 /);
    expect(await signIn()).toBe(user.email);
  });

  test('a chunked body that never ends is answered 413 and its connection closed while it still sends', async () => {
    const socket = await open();
    const end = closed(socket);
    socket.write(
      'POST /api/trpc/auth.login?batch=1 HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-type: application/json\r\ntransfer-encoding: chunked\r\n\r\n',
    );
    const chunk = `10000\r\n${'x'.repeat(0x10000)}\r\n`;
    let sent = 0;
    let open_ = true;
    void end.then(() => (open_ = false));
    // As an HTTP client does, it stops sending once the answer comes; had it written on into the closed
    // connection, its own write error could end it before it read the answer on a busy machine.
    socket.once('data', () => (open_ = false));
    const pump = () => {
      while (open_ && socket.write(chunk)) sent += 0x10000;
      if (open_) socket.once('drain', pump);
    };
    pump();
    const answer = await end;
    expect(answer).toMatch(/^HTTP\/1\.1 413 /);
    expect(answer).toContain('The request body is too large.');
    // What was sent after the answer is a second's worth at most, not all the client could send.
    expect(sent).toBeLessThan(4 * 1024 * 1024 * 1024);
    expect(await signIn()).toBe(user.email);
  });
});
