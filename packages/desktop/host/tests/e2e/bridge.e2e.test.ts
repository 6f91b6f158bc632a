// The page bridge of the real host: frames inside the page get no answer but the refusal, messages too deep
// for a reader are refused, an item is never handed to the application that would open it, and the host lives.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { z } from 'zod';

import { appFolders, launchHost, startDisplay, whyHostTestsCannotRun, type Display } from './host';
import { waitFor, type Session } from './webdriver';

const replySchema = z.object({ kind: z.string(), body: z.string(), ms: z.number() });

/** Sends `text` (made in the page by `makeText`) through this frame's relay as the bridge does; the raw answer. */
async function relay(session: Session, makeText: string) {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const text = ${makeText};
     const id = 'e2e-' + Math.random();
     const started = performance.now();
     window.addEventListener('versari:answer', (event) => {
       if (typeof event.detail !== 'string' || !event.detail.startsWith(id + '\\n')) return;
       const [, kind, ...body] = event.detail.split('\\n');
       done({ kind, body: body.join('\\n'), ms: performance.now() - started });
     }, true);
     const call = new CustomEvent('versari:call', { detail: id + '\\n' + text, cancelable: true });
     if (window.dispatchEvent(call)) done({ kind: 'none', body: 'no relay in this frame', ms: 0 });`,
  );
  return replySchema.parse(answer);
}

const hostAnswer = (reply: z.infer<typeof replySchema>) =>
  reply.kind === 'reply'
    ? z.object({ ok: z.boolean(), value: z.unknown() }).parse(JSON.parse(reply.body))
    : reply;

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host bridge run: ${missing}.`);

let display: Display;
let service: TestService;

describe.skipIf(missing !== null)('the page bridge of the real host', () => {
  beforeAll(async () => {
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('frames, deep messages and an item without a file manager are refused; the host lives', async () => {
    const folders = appFolders();
    const items = join(folders.root, 'items');
    mkdirSync(items, { recursive: true });
    writeFileSync(join(items, 'song.txt'), 'la');
    // A session bus that is not there: no file manager can answer.
    const host = await launchHost({
      display,
      folders,
      serviceUrl: service.url,
      env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(folders.root, 'no-bus')}` },
    });
    try {
      const session = host.session;
      await session.waitForElement('#root > *', 60_000);
      const command = (cmd: string, args: unknown = {}) => JSON.stringify(JSON.stringify({ cmd, args }));

      // Nested a million deep, in a host command and a plug-in command: refused before any reader, at once.
      for (const cmd of ['client_platform', 'plugin:app|version']) {
        const reply = await relay(
          session,
          `'{"cmd":"${cmd}","args":{"a":' + '['.repeat(1000000) + ']'.repeat(1000000) + '}}'`,
        );
        expect(hostAnswer(reply)).toEqual({
          ok: false,
          value: 'Invalid command message: nested deeper than 512 levels',
        });
        expect(reply.ms).toBeLessThan(5_000);
      }

      // A regular file with no file manager is not opened.
      expect(
        hostAnswer(
          await relay(
            session,
            command('plugin:opener|reveal_item_in_dir', { path: join(items, 'song.txt') }),
          ),
        ),
      ).toEqual({
        ok: false,
        value: 'Cannot reveal item: no file manager answered',
      });

      // A sandboxed frame of the app's own page has no bridge; what it sends is refused.
      await session.executeSync(
        `const frame = document.createElement('iframe');
         frame.setAttribute('sandbox', 'allow-scripts');
         frame.src = '/index.html';
         frame.id = 'e2e-frame';
         document.body.append(frame);`,
      );
      const frame = await session.waitForElement('#e2e-frame');
      await session.switchToFrame(frame);
      await waitFor('the frame to load', async () =>
        (await session.executeSync('return document.readyState;')) === 'complete' ? true : undefined,
      );
      expect(
        await session.executeSync(
          'return [typeof window.__VERSARI_IPC__, typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.versari)];',
        ),
      ).toEqual(['undefined', 'undefined']);
      for (const cmd of [
        'client_platform',
        'plugin:app|version',
        'get_available_models',
        'get_hardware_info',
      ]) {
        expect(hostAnswer(await relay(session, command(cmd)))).toEqual({
          ok: false,
          value: `Command ${cmd} not allowed by ACL`,
        });
      }
      await session.switchToFrame(null);

      // The page itself is still answered.
      expect(hostAnswer(await relay(session, command('client_platform')))).toEqual({
        ok: true,
        value: 'linux-x86_64',
      });
      await session.delete();
      expect(await host.exited(), host.log()).toBe(0);
    } finally {
      await host.stop();
      folders.remove();
    }
  });
});
