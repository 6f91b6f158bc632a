// The Voice Recorder in chromium on its fake microphone, fed a tone made by sox: a three-second take is one
// record in the type the recorder chose, with the counter's duration and the automatic label, decoding to
// about three seconds.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let service: TestService;
let folder: string;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  folder = mkdtempSync(join(tmpdir(), 'versari-recorder-'));
  const tone = join(folder, 'tone.wav');
  execFileSync('sox', [
    '-n',
    '-r',
    '48000',
    '-c',
    '1',
    '-b',
    '16',
    tone,
    'synth',
    '10',
    'sine',
    '440',
    'vol',
    '0.5',
  ]);
  [site, service, browser] = await Promise.all([
    serveDist(),
    startTestService(),
    launchChromium([
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${tone}`,
      '--autoplay-policy=no-user-gesture-required',
    ]),
  ]);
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
  rms: number;
}

/** Signs a new user in with these recording settings and records one take of three seconds for a new song. */
async function recordTake(
  recording: Partial<ReturnType<typeof defaultPreferences>['recording']>,
): Promise<Take[]> {
  const user = await service.createUser();
  const settings = defaultPreferences();
  Object.assign(
    settings.recording,
    { silenceTrimming: false, autoLabelFormat: '{song} #{count}' },
    recording,
  );
  await service.client({ token: user.token }).user.updatePreferences.mutate(settings);
  const context = await browser.newContext();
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
    await page.locator('[data-testid="record-button"]:not([disabled])').click();
    await page.locator('[data-testid="recorder-time"]', { hasText: '00:03' }).waitFor();
    await page.locator('[data-testid="record-button"]').click();
    await page.locator('[data-testid="recorder-item"]').waitFor();
    return (await page.evaluate(storedTakes)) as Take[];
  } finally {
    await context.close();
  }
}

test('a three-second take is stored once, typed by the recorder, labelled and decoding to its length', async () => {
  const takes = await recordTake({});
  expect(takes).toHaveLength(1);
  const [take] = takes;
  expect(take).toMatchObject({ label: 'Demo #1', duration: 3 });
  expect(take!.type).toMatch(/^audio\/webm/);
  expect(Math.abs(take!.seconds - 3)).toBeLessThan(0.5);
});

test('an input gain of 150 records the tone half as loud again as 100', async () => {
  const plain = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
  const [unity] = await recordTake({ ...plain, inputGain: 100 });
  const [raised] = await recordTake({ ...plain, inputGain: 150 });
  expect(raised!.rms / unity!.rms).toBeGreaterThan(1.35);
  expect(raised!.rms / unity!.rms).toBeLessThan(1.65);
});
