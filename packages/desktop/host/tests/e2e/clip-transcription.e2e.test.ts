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
const missing = whyHostTestsCannotRun();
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

// Ten minutes of faint noise as the page's converter writes it, sent as the page sends a long clip (slices of
// clip-upload.ts's size, each Base64, two under way at once), then transcribed; meanwhile a script call goes out every 100 ms. Runs in
// the page on its own; `window.__tenMinutes` holds the outcome.
const START_TEN_MINUTES = `
const slice = 384 * 1024;
const n = 600 * 16000;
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
  view.setInt16(44 + 2 * i, ((state >>> 16) & 0x7f) - 0x40, true);
}
const encode = (data) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => { const url = String(reader.result); resolve(url.slice(url.indexOf(',') + 1)); };
  reader.onerror = () => reject(reader.error);
  reader.readAsDataURL(new Blob([data]));
});
const ipc = window.__VERSARI_IPC__;
const outcome = { pings: 0, failedPings: [], longestWaitMs: 0, slices: 0 };
window.__tenMinutes = outcome;
let pinging = true;
const pings = (async () => {
  while (pinging) {
    const sent = performance.now();
    try {
      await ipc.invoke('get_hardware_info');
      outcome.pings += 1;
    } catch (error) {
      outcome.failedPings.push(String(error));
    }
    outcome.longestWaitMs = Math.max(outcome.longestWaitMs, performance.now() - sent);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
})();
(async () => {
  const clipId = await ipc.invoke('save_audio_begin', { totalBytes: bytes.length });
  let audioPath = null;
  const sending = [];
  const answer = async (sent) => { audioPath = (await sent) ?? audioPath; };
  for (let offset = 0; offset < bytes.length; offset += slice) {
    const audioBytes = await encode(bytes.subarray(offset, offset + slice));
    sending.push(ipc.invoke('save_audio_append', { clipId, offset, audioBytes }));
    outcome.slices += 1;
    if (sending.length >= 2) await answer(sending.shift());
  }
  for (const sent of sending) await answer(sent);
  outcome.audioPath = audioPath;
  outcome.result = await ipc.invoke('transcribe_audio_local', {
    audioPath, modelName: 'ggml-tiny.en.bin', language: null, initialPrompt: null,
  });
})().catch((error) => { outcome.error = String(error); }).finally(async () => {
  pinging = false;
  await pings;
  outcome.done = true;
});`;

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
            `host log:\n${host.log()}\npage log:\n${((await session.executeSync(PAGE_LOG)) as string[]).join('\n')}\n${String(error)}`,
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
  test('a ten-minute clip is saved in slices and transcribed while script calls every 100 ms are answered', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    installModels(folders, { 'ggml-tiny.en.bin': fixtures.paths.tinyModel });
    const { env, clips } = privateFolders(folders);
    try {
      const host = await launchHost({ display, folders, serviceUrl: service.url, env });
      try {
        const { session } = host;
        await signIn(session, user);
        await session.executeSync(START_TEN_MINUTES);
        const outcome = (await waitFor(
          'the ten-minute clip to be saved and transcribed',
          async () => {
            const now = (await session.executeSync('return window.__tenMinutes;')) as { done?: boolean };
            return now.done ? now : undefined;
          },
          480_000,
        )) as {
          pings: number;
          failedPings: string[];
          longestWaitMs: number;
          slices: number;
          audioPath?: string;
          result?: unknown;
          error?: string;
        };
        // How long a call waited is for the clip bench; here every one must be answered.
        console.info(
          `ten-minute clip: ${outcome.slices} slices, ${outcome.pings} script calls answered, the longest after ${Math.round(outcome.longestWaitMs)} ms`,
        );
        expect(outcome.error, host.log()).toBeUndefined();
        expect(outcome.slices).toBe(Math.ceil((44 + 600 * 32_000) / (384 * 1024)));
        expect(outcome.result).toEqual({ text: '', segments: [] });
        expect(outcome.failedPings).toEqual([]);
        expect(outcome.pings).toBeGreaterThan(0);
        // The whole clip reached the recogniser's level check, which finds it too faint to hear.
        expect(host.log()).toContain('[clip] transcribe_audio_local: 9600000 samples (600.00s at 16 kHz)');
        expect(clipsIn(clips)).toEqual([]);
        await session.click(await session.findElement('.titlebar-btn--close'));
        expect(await host.exited(30_000), host.log()).toBe(0);
      } finally {
        await host.stop();
      }
    } finally {
      folders.remove();
    }
  }, 600_000);
});
