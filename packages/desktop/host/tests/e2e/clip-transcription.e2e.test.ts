// Clip transcription in the real host with the fixture test model (which hears nothing): a take's Transcribe
// goes through the page's WAV conversion, the host's private clip file and whisper.cpp, answers "" and leaves
// no clip behind; a window closed by its title bar in the middle of a long run ends at once.
import { chmodSync, existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  fixtureFiles,
  installModels,
  launchHost,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type AppFolders,
  type Display,
} from './host';
import { signIn, withText } from './page-actions';
import { waitFor, type Session } from './webdriver';

const fixtures = fixtureFiles({ tinyModel: 'models/for-tests-ggml-tiny.en.bin' });
const missing = whyHostTestsCannotRun() ?? fixtures.missing;
if (missing !== null) console.warn(`Skipping the host clip transcription tests: ${missing}.`);

const TINY_SHA256 = 'dd6b7796204a1cdf7164666423034e6e1a7a3e9f5c22327b4b7974c4584bd82d';

let display: Display;
let service: TestService;

const textOf = (session: Session, css: string) =>
  session.executeSync(
    `const e = document.querySelector(${JSON.stringify(css)}); return e ? e.textContent : null;`,
  );

/** The host's private temporary folder lives in a runtime folder of the test's own. */
function privateFolders(folders: AppFolders) {
  const runtime = join(folders.root, 'runtime');
  mkdirSync(runtime, { recursive: true });
  chmodSync(runtime, 0o700);
  return {
    env: {
      XDG_RUNTIME_DIR: runtime,
      // The fixture model under Tiny's name is listed as installed only with its own size and digest.
      VERSARI_TEST_MODEL_CATALOGUE: `ggml-tiny.en.bin:586836:${TINY_SHA256}`,
    },
    clips: join(runtime, 'com.versari.desktop'),
  };
}

const clipsIn = (folder: string) => (existsSync(folder) ? readdirSync(folder) : []);

async function newSongOnRecordTab(session: Session, user: TestUser) {
  await signIn(session, user);
  await session.click(await session.findElement('.ysp-new-btn'));
  const title = await session.waitForElement('#song-title-input', 60_000);
  await session.clear(title);
  await session.sendKeys(title, 'Spoken');
  await session.click(await withText(session, 'button', 'Create'));
  await withText(session, 'button', 'Save');
  await session.click(await session.waitForElement('#rp-tab-record', 60_000));
}

// The page's console lines from here on, kept for the test to read.
const CAPTURE_PAGE_LOG = `
window.__pageLog = [];
for (const level of ['log', 'info', 'warn', 'error']) {
  const original = console[level].bind(console);
  console[level] = (...parts) => {
    window.__pageLog.push(level + ': ' + parts.map((p) => (p instanceof Error ? p.message : String(p))).join(' '));
    original(...parts);
  };
}`;
const PAGE_LOG = 'return window.__pageLog || [];';

// A clip of `seconds` of loud noise as the page's converter writes it (16 kHz mono 16-bit), saved and handed
// to the host's transcription without waiting for its answer.
const START_LONG_RUN = `
const done = arguments[arguments.length - 1];
const seconds = arguments[0];
const n = seconds * 16000;
const bytes = new Uint8Array(44 + 2 * n);
const view = new DataView(bytes.buffer);
const text = (at, s) => { for (let i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
text(0, 'RIFF'); view.setUint32(4, 36 + 2 * n, true); text(8, 'WAVEfmt ');
view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
view.setUint32(24, 16000, true); view.setUint32(28, 32000, true); view.setUint16(32, 2, true);
view.setUint16(34, 16, true); text(36, 'data'); view.setUint32(40, 2 * n, true);
let state = 1;
for (let i = 0; i < n; i++) {
  state = (state * 1103515245 + 12345) >>> 0;
  view.setInt16(44 + 2 * i, ((state >>> 16) & 0x3fff) - 0x2000, true);
}
const ipc = window.__VERSARI_IPC__;
ipc.invoke('save_audio_temp', { audioBytes: Array.from(bytes) }).then(
  (audioPath) => {
    window.__longRun = ipc.invoke('transcribe_audio_local', {
      audioPath, modelName: 'ggml-tiny.en.bin', language: null, initialPrompt: null,
    });
    done({ audioPath });
  },
  (error) => done({ error: String(error) }),
);`;

describe.skipIf(missing !== null)('clip transcription in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  }, 90_000);

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('a take transcribed on the device answers "", keeps its Transcribe button and leaves no clip', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    installModels(folders, { 'ggml-tiny.en.bin': fixtures.paths.tinyModel });
    const { env, clips } = privateFolders(folders);
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env });
      try {
        const { session } = host;
        await newSongOnRecordTab(session, user);
        await session.click(await session.waitForElement('[data-testid="mini-rec-btn"]', 60_000));
        await waitFor(
          'two seconds recorded',
          async () => ((await textOf(session, '.mini-recorder-time')) === '00:02' ? true : undefined),
          60_000,
        );
        await session.click(await session.findElement('[data-testid="mini-rec-btn"]'));
        await session.waitForElement('[data-testid="mini-recorder-item"]', 60_000);
        await session.executeSync(CAPTURE_PAGE_LOG);
        await session.click(
          await withText(session, '[data-testid="mini-recorder-item"] button', 'Transcribe'),
        );
        // The frame logs what the answer means. The untrained model decodes its window at every fallback
        // temperature: minutes on a loaded machine.
        const meaning = await waitFor(
          'the clip transcription to end',
          async () => {
            const line = ((await session.executeSync(PAGE_LOG)) as string[]).find((l) =>
              l.includes('[App] clip transcription:'),
            );
            return line;
          },
          480_000,
        ).catch(async (error: unknown) => {
          throw new Error(
            `${String(error)}\npage log:\n${((await session.executeSync(PAGE_LOG)) as string[]).join('\n')}\nhost log:\n${host.log()}`,
          );
        });
        const pageLog = ((await session.executeSync(PAGE_LOG)) as string[]).join('\n');
        expect(meaning, pageLog).toContain('no speech');
        // A take with sound goes to the host, whose run ends in one of its answers for a clip without speech;
        // a near-silent one is answered "" by the page alone.
        if (pageLog.includes('[Transcription] using ggml-tiny.en.bin')) {
          expect(host.log()).toMatch(
            /\[clip\] transcribe_audio_local: (0 chars transcribed|RMS=.* returning empty result)/,
          );
        } else {
          expect(pageLog).toContain('near-silent');
        }
        // Nothing heard: the take stays untranscribed and offers Transcribe again.
        await withText(session, '[data-testid="mini-recorder-item"] button', 'Transcribe');
        expect(clipsIn(clips)).toEqual([]);
        await session.screenshot(join(screenshotDir, 'clip-transcribed.png'));
        await session.click(await session.findElement('.titlebar-btn--close'));
        expect(await host.exited(30_000), host.log()).toBe(0);
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 600_000);

  test('closed by the title bar during a long run, the host stops the run, ends with 0 and its clip is gone', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    installModels(folders, { 'ggml-tiny.en.bin': fixtures.paths.tinyModel });
    const { env, clips } = privateFolders(folders);
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env });
      try {
        const { session } = host;
        await signIn(session, user);
        const started = (await session.executeAsync(START_LONG_RUN, [120])) as {
          audioPath?: string;
          error?: string;
        };
        expect(started.error, host.log()).toBeUndefined();
        expect(clipsIn(clips)).toHaveLength(1);
        // The level line comes once the model is loaded, as the recognition starts.
        await waitFor(
          'the run in whisper.cpp',
          async () =>
            host.log().includes('[clip] transcribe_audio_local: 1920000 samples') ? true : undefined,
          60_000,
        );
        const closing = Date.now();
        await session.click(await session.findElement('.titlebar-btn--close'));
        const code = await host.exited(30_000);
        // How long the exit took is for the benchmarks: a busy machine makes any bound here a guess.
        console.info(`the host ended ${Date.now() - closing} ms after the close`);
        expect(code, host.log()).toBe(0);
        expect(host.log()).not.toContain('chars transcribed');
        expect(clipsIn(clips)).toEqual([]);
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);
});
