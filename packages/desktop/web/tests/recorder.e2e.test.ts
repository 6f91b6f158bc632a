// The Voice Recorder in chromium on its fake microphone, fed sounds made by sox: takes are stored once in the
// type the recorder chose, with the counter's duration and the automatic label, and decode to their length;
// the gain stage, silence trimming, import and deletion work on the real IndexedDB and Web Audio.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let service: TestService;
let folder: string;

/** Writes a sound with sox: `effects` into a 48 kHz file of `channels` channels (16-bit for WAV). */
function sox(name: string, channels: number, effects: string[]): string {
  const file = join(folder, name);
  const bits = name.endsWith('.wav') ? ['-b', '16'] : [];
  execFileSync('sox', ['-n', '-r', '48000', '-c', String(channels), ...bits, file, ...effects]);
  return file;
}

/** Chromium whose fake microphone plays `wav` (from its start at each capture, then again). */
const browserOn = (wav: string) =>
  launchChromium([
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${wav}`,
    '--autoplay-policy=no-user-gesture-required',
  ]);

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  folder = mkdtempSync(join(tmpdir(), 'versari-recorder-'));
  const tone = sox('tone.wav', 1, ['synth', '10', 'sine', '440', 'vol', '0.5']);
  [site, service, browser] = await Promise.all([serveDist(), startTestService(), browserOn(tone)]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop()]);
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// Every stored take with its type and, decoded by the page, its length in seconds.
const storedTakes = () =>
  new Promise<unknown[]>((resolve, reject) => {
    const open = indexedDB.open('versari-recordings');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('recordings').objectStore('recordings').getAll();
      all.onsuccess = async () => {
        const out = [];
        for (const r of all.result as { label: string; duration: number; blob: Blob }[]) {
          const context = new AudioContext();
          const decoded = await context.decodeAudioData(await r.blob.arrayBuffer());
          await context.close();
          // The level of the steady middle of the take.
          const samples = decoded.getChannelData(0);
          const from = Math.floor(decoded.sampleRate * 0.5);
          const to = Math.min(samples.length, Math.floor(decoded.sampleRate * 2.5));
          let sum = 0;
          for (let i = from; i < to; i += 1) sum += samples[i]! * samples[i]!;
          const rms = Math.sqrt(sum / Math.max(1, to - from));
          out.push({
            label: r.label,
            duration: r.duration,
            type: r.blob.type,
            seconds: decoded.duration,
            channels: decoded.numberOfChannels,
            rms,
          });
        }
        open.result.close();
        resolve(out);
      };
    };
  });

interface Take {
  label: string;
  duration: number;
  type: string;
  seconds: number;
  channels: number;
  rms: number;
}

type RecordingPrefs = ReturnType<typeof defaultPreferences>['recording'];

/**
 * Signs a new user in with these recording settings, creates the song "Demo", opens the Voice Recorder in
 * `on` and hands the page to `steps`.
 */
async function withRecorder<T>(
  recording: Partial<RecordingPrefs>,
  steps: (page: Page) => Promise<T>,
  on: Browser = browser,
): Promise<T> {
  const user = await service.createUser();
  const settings = defaultPreferences();
  Object.assign(
    settings.recording,
    { silenceTrimming: false, autoLabelFormat: '{song} #{count}' },
    recording,
  );
  await service.client({ token: user.token }).user.updatePreferences.mutate(settings);
  const context = await on.newContext();
  try {
    await context.grantPermissions(['microphone']);
    await context.addInitScript((url) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
    }, service.url);
    const page = await context.newPage();
    await page.goto(`${site.url}/`);
    await page.locator('input[name="email"]').fill(user.email);
    await page.locator('input[name="password"]').fill(user.password);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.locator('.ysp-new-btn').first().click();
    await page.locator('#song-title-input').fill('Demo');
    await page.locator('.lyrics-textarea').fill('la la');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
    await page.locator('.nav-item', { hasText: 'Voice Recorder' }).click();
    return await steps(page);
  } finally {
    await context.close();
  }
}

/** Clicks the record button (in the page, so no round trip adds to the take) once the counter shows `shown`. */
const stopAt = (shown: string) =>
  new Promise<void>((resolve) => {
    const time = document.querySelector('[data-testid="recorder-time"]')!;
    const observer = new MutationObserver(() => check());
    function check() {
      if (time.textContent !== shown) return;
      observer.disconnect();
      document.querySelector<HTMLButtonElement>('[data-testid="record-button"]')!.click();
      resolve();
    }
    observer.observe(time, { childList: true, characterData: true, subtree: true });
    check();
  });

/** Records one take until the counter shows `seconds`, and reads back what was stored. */
const recordTake = (recording: Partial<RecordingPrefs>, seconds = 3, on: Browser = browser) =>
  withRecorder(
    recording,
    async (page) => {
      await page.locator('[data-testid="record-button"]:not([disabled])').click();
      await page.locator('[data-testid="record-button"].recording').waitFor();
      await page.evaluate(stopAt, `00:${String(seconds).padStart(2, '0')}`);
      await page.locator('[data-testid="recorder-item"]').waitFor();
      return (await page.evaluate(storedTakes)) as Take[];
    },
    on,
  );

test('a three-second take is stored once, typed by the recorder, labelled and decoding to its length', async () => {
  const takes = await recordTake({});
  expect(takes).toHaveLength(1);
  const [take] = takes;
  expect(take).toMatchObject({ label: 'Demo #1', duration: 3 });
  expect(take!.type).toMatch(/^audio\/webm/);
  expect(Math.abs(take!.seconds - 3)).toBeLessThan(0.5);
});

test(
  'a twenty-second take decodes to within half a second of its counter',
  { timeout: 120_000 },
  async () => {
    const [take] = await recordTake({}, 20);
    expect(take!.duration).toBe(20);
    expect(Math.abs(take!.seconds - 20)).toBeLessThan(0.5);
  },
);

test('an input gain of 150 records the tone half as loud again as 100', async () => {
  const plain = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
  const [unity] = await recordTake({ ...plain, inputGain: 100 });
  const [raised] = await recordTake({ ...plain, inputGain: 150 });
  expect(raised!.rms / unity!.rms).toBeGreaterThan(1.35);
  expect(raised!.rms / unity!.rms).toBeLessThan(1.65);
});

test(
  'silence trimming cuts a mono take to its tone and leaves a stereo one as recorded',
  { timeout: 120_000 },
  async () => {
    // 1.5 s of silence, 1 s of tone, then silence to the end of a four-second take.
    const shape = ['synth', '1', 'sine', '440', 'vol', '0.5', 'pad', '1.5', '20'];
    const mono = await browserOn(sox('mono-gap.wav', 1, shape));
    const stereo = await browserOn(sox('stereo-gap.wav', 2, shape));
    try {
      const plain = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
      const on = { ...plain, silenceTrimming: true };
      const [cut] = await recordTake({ ...on, channels: 'mono' }, 4, mono);
      expect(cut).toMatchObject({ type: 'audio/wav', channels: 1 });
      // The tone and a tenth of a second on either side, give or take the capture's start.
      expect(cut!.seconds).toBeGreaterThan(0.9);
      expect(cut!.seconds).toBeLessThan(2);
      expect(cut!.duration).toBe(Math.round(cut!.seconds));
      const [kept] = await recordTake({ ...on, channels: 'stereo' }, 4, stereo);
      expect(kept!.type).toMatch(/^audio\/webm/);
      expect(kept).toMatchObject({ channels: 2, duration: 4 });
      expect(Math.abs(kept!.seconds - 4)).toBeLessThan(0.5);
    } finally {
      await Promise.all([mono.close(), stereo.close()]);
    }
  },
);

test('an imported file is labelled by its name and decoded length, and deleting it asks first', async () => {
  const file = sox('take.final.ogg', 1, ['synth', '2', 'sine', '440', 'vol', '0.5']);
  await withRecorder({}, async (page) => {
    await page.locator('[data-testid="recorder-import-input"]').setInputFiles(file);
    const item = page.locator('[data-testid="recorder-item"]');
    await expect.poll(() => item.innerText()).toMatch(/take\.final[\s\S]*00:02/);
    expect(await page.evaluate(storedTakes)).toMatchObject([
      { label: 'take.final', duration: 2, type: 'audio/ogg' },
    ]);
    await item.getByRole('button', { name: 'Delete recording' }).click();
    const dialog = page.getByRole('alertdialog');
    await expect.poll(() => dialog.innerText()).toContain('Delete "take.final"? This cannot be undone.');
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByText('Recording deleted').waitFor();
    await page.getByText('No recordings yet for this song').waitFor();
    expect(await page.evaluate(storedTakes)).toEqual([]);
  });
});

test('opening twenty songs one after another leaves at most one audio context running', async () => {
  const user = await service.createUser();
  const api = service.client({ token: user.token });
  const titles = Array.from({ length: 20 }, (_, i) => `Song ${String(i + 1).padStart(2, '0')}`);
  for (const [i, title] of titles.entries())
    await api.song.create.mutate({ id: `song_e2e_audio_${i}`, title, lyrics: 'la la' });
  const context = await browser.newContext();
  try {
    await context.addInitScript((url) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
      // Every real-time context the page makes, to count those still running.
      const made: AudioContext[] = [];
      const Native = globalThis.AudioContext;
      globalThis.AudioContext = class extends Native {
        constructor(options?: AudioContextOptions) {
          super(options);
          made.push(this);
        }
      };
      (globalThis as { runningAudioContexts?: () => number }).runningAudioContexts = () =>
        made.filter((c) => c.state === 'running').length;
    }, service.url);
    const page = await context.newPage();
    await page.goto(`${site.url}/`);
    await page.locator('input[name="email"]').fill(user.email);
    await page.locator('input[name="password"]').fill(user.password);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    const running = () =>
      page.evaluate(() => (globalThis as { runningAudioContexts?: () => number }).runningAudioContexts!());
    for (const title of titles) {
      await page.locator('.nav-item', { hasText: 'Your Songs' }).click();
      await page.locator('.song-pill', { hasText: title }).click();
      await expect.poll(() => page.locator('#song-title-input').inputValue()).toBe(title);
      await page.locator('.metronome-panel').waitFor();
    }
    // Closing is asynchronous: what the page let go stops running shortly after.
    await expect.poll(running).toBeLessThanOrEqual(1);
  } finally {
    await context.close();
  }
}, 180_000);

test('with the metronome on and a count-in of one bar, the record button counts in first and the take starts as it ends', async () => {
  await withRecorder({}, async (page) => {
    await page.getByTitle('Enable metronome').click();
    await page.getByLabel('Count-in', { exact: true }).selectOption('1');
    await page.locator('[data-testid="record-button"]:not([disabled])').click();
    await page.locator('.metronome-state.counting-in').waitFor();
    expect(await page.locator('[data-testid="record-button"].recording').count()).toBe(0);
    await page.locator('[data-testid="record-button"].recording').waitFor();
    expect(await page.locator('.metronome-state.counting-in').count()).toBe(0);
    await page.evaluate(stopAt, '00:01');
    await page.locator('[data-testid="recorder-item"]').waitFor();
  });
});

test('two takes of one song on one day get two labels', async () => {
  const labels = await withRecorder({ autoLabelFormat: '{song}_{date}' }, async (page) => {
    for (const count of [1, 2]) {
      await page.locator('[data-testid="record-button"]:not([disabled])').click();
      await page.locator('[data-testid="record-button"].recording').waitFor();
      await page.evaluate(stopAt, '00:01');
      await expect.poll(() => page.locator('[data-testid="recorder-item"]').count()).toBe(count);
    }
    return ((await page.evaluate(storedTakes)) as Take[]).map((take) => take.label).sort();
  });
  expect(labels).toHaveLength(2);
  expect(new Set(labels).size).toBe(2);
  expect(labels[0]).toMatch(/^Demo_\d{4}-\d{2}-\d{2}$/);
  expect(labels[1]).toBe(`${labels[0]} (2)`);
});
