// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the real host. Only the calls the
// end-to-end tests use; every answer is checked before it is read.
import { spawn, type ChildProcess } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';

import { z } from 'zod';

/** The key under which WebDriver hands out element references. */
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

const errorSchema = z.object({
  value: z.object({ error: z.string(), message: z.string().default('') }),
});
const sessionSchema = z.object({
  value: z.object({ sessionId: z.string(), capabilities: z.record(z.string(), z.unknown()) }),
});
const elementSchema = z.object({ [ELEMENT_KEY]: z.string() });
const statusSchema = z.object({ value: z.object({ ready: z.boolean() }) });

/** A WebDriver error answer: `error` is the W3C error code ("no such element", "javascript error", ...). */
export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

async function request(base: string, method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? null : JSON.stringify(body),
  });
  const text = await response.text();
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new WebDriverError('invalid answer', `${method} ${path} answered ${response.status}: ${text}`);
  }
  if (!response.ok) {
    const failure = errorSchema.safeParse(answer);
    if (failure.success) throw new WebDriverError(failure.data.value.error, failure.data.value.message);
    throw new WebDriverError('unknown error', `${method} ${path} answered ${response.status}: ${text}`);
  }
  return z.object({ value: z.unknown() }).parse(answer).value;
}

/** Polls `probe` until it answers something other than undefined, or fails with `what` after `timeoutMs`. */
export async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 20_000) {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) {
      throw new Error(
        `Timed out after ${timeoutMs} ms waiting for ${what}${last ? ` (last error: ${String(last)})` : ''}`,
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** A reference to an element of the session's page. */
export class Element {
  constructor(readonly id: string) {}
}

export class Session {
  private constructor(
    private readonly base: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  static async create(driverUrl: string, capabilities: Record<string, unknown>): Promise<Session> {
    const answer = sessionSchema.parse({
      value: await request(driverUrl, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }),
    });
    return new Session(driverUrl, answer.value.sessionId, answer.value.capabilities);
  }

  private call(method: 'GET' | 'POST' | 'DELETE', path: string, body?: unknown) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  async url(): Promise<string> {
    return z.string().parse(await this.call('GET', '/url'));
  }

  async findElements(css: string): Promise<Element[]> {
    const found = z
      .array(elementSchema)
      .parse(await this.call('POST', '/elements', { using: 'css selector', value: css }));
    return found.map((reference) => new Element(reference[ELEMENT_KEY]));
  }

  async findElement(css: string): Promise<Element> {
    const found = elementSchema.parse(
      await this.call('POST', '/element', { using: 'css selector', value: css }),
    );
    return new Element(found[ELEMENT_KEY]);
  }

  /** The first element matching `css` once one exists. */
  waitForElement(css: string, timeoutMs?: number): Promise<Element> {
    return waitFor(`an element "${css}"`, async () => (await this.findElements(css))[0], timeoutMs);
  }

  async click(element: Element): Promise<void> {
    await this.call('POST', `/element/${element.id}/click`, {});
  }

  async clear(element: Element): Promise<void> {
    await this.call('POST', `/element/${element.id}/clear`, {});
  }

  async sendKeys(element: Element, text: string): Promise<void> {
    await this.call('POST', `/element/${element.id}/value`, { text });
  }

  async property(element: Element, name: string): Promise<unknown> {
    return this.call('GET', `/element/${element.id}/property/${encodeURIComponent(name)}`);
  }

  /** Scripts and look-ups go to the frame of `frame` (an iframe element), or to the top frame with null. */
  async switchToFrame(frame: Element | null): Promise<void> {
    await this.call('POST', '/frame', { id: frame === null ? null : toWire(frame) });
  }

  /** The window the session drives now, and every window it could drive (pop-ups of the page among them). */
  async windowHandle(): Promise<string> {
    return z.string().parse(await this.call('GET', '/window'));
  }

  async windowHandles(): Promise<string[]> {
    return z.array(z.string()).parse(await this.call('GET', '/window/handles'));
  }

  /** Commands go to the window `handle` (its top frame) from now on. */
  async switchToWindow(handle: string): Promise<void> {
    await this.call('POST', '/window', { handle });
  }

  /** Runs `script` as a function body; elements in `args` reach it as DOM elements. */
  executeSync(script: string, args: unknown[] = []): Promise<unknown> {
    return this.call('POST', '/execute/sync', { script, args: args.map(toWire) });
  }

  /** As executeSync, with the callback WebDriver passes as the last argument ending the script. */
  executeAsync(script: string, args: unknown[] = []): Promise<unknown> {
    return this.call('POST', '/execute/async', { script, args: args.map(toWire) });
  }

  /** Writes a PNG of the whole window to `path` once two frames have been drawn (a fresh click shows). */
  async screenshot(path: string): Promise<void> {
    await this.executeAsync(
      'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
    );
    const png = Buffer.from(z.string().parse(await this.call('GET', '/screenshot')), 'base64');
    await writeFile(path, png);
  }

  async delete(): Promise<void> {
    await request(this.base, 'DELETE', `/session/${this.id}`);
  }
}

function toWire(arg: unknown): unknown {
  return arg instanceof Element ? { [ELEMENT_KEY]: arg.id } : arg;
}

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  await new Promise((resolve) => server.close(resolve));
  if (address === null || typeof address === 'string') throw new Error('no loopback port');
  return address.port;
}

/** A running WebKitWebDriver on a loopback port. */
export interface Driver {
  readonly url: string;
  stop(): Promise<void>;
}

/** Starts the driver with `env` (DISPLAY and whatever the program it launches needs) and waits for it. */
export async function startDriver(program: string, env: NodeJS.ProcessEnv): Promise<Driver> {
  // A port free when chosen may be taken before the driver binds it: then another one.
  for (let attempt = 1; ; attempt++) {
    try {
      return await startDriverOn(program, env, await freePort());
    } catch (error) {
      if (attempt === 3 || !(error instanceof DriverEnded)) throw error;
    }
  }
}

class DriverEnded extends Error {}

async function startDriverOn(program: string, env: NodeJS.ProcessEnv, port: number): Promise<Driver> {
  const child: ChildProcess = spawn(program, [`--port=${port}`], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let output = '';
  child.stderr?.on('data', (chunk: Buffer) => {
    output += chunk.toString();
  });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      await exited;
    }
  };
  const url = `http://127.0.0.1:${port}`;
  try {
    await Promise.race([
      waitFor(`WebKitWebDriver on port ${port}`, async () => {
        const status = statusSchema.safeParse({ value: await request(url, 'GET', '/status') });
        return status.success && status.data.value.ready ? true : undefined;
      }),
      exited.then(() => {
        throw new DriverEnded(`WebKitWebDriver on port ${port} ended with ${child.exitCode}: ${output}`);
      }),
    ]);
  } catch (error) {
    await stop();
    throw error;
  }
  return { url, stop };
}
