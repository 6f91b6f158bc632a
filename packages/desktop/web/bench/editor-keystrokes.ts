// Typing into the real lyrics editor in Debian's chromium: a 2,000-line song over the real song store, every
// status item on, 300 keystrokes in the middle of the text.
//
// Each keystroke is timed in the page from the keydown event's own time stamp (when the browser took the key, so
// a main thread still busy with the previous key counts) to the first task after the next animation frame, i.e.
// once the key's handlers, React's render and the frame that shows the new text have all run. Keys are sent one
// at a time, the next only after the previous one was measured. Twenty keys before the timed ones warm the page
// up, as a session that has been typing would be.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startTestService } from '@versari/service/testing.ts';
import { build } from 'vite';

import { launchChromium, serveDist } from '../tests/browser';
import type {} from '../harness/main';

const LINES = 2000;
const WARM_UP = 20;
const KEYSTROKES = 300;
const MEDIAN_TARGET_MS = 8;
const P95_TARGET_MS = 16;

interface KeyTiming {
  ms: number;
  /** The text area held the key's text when the frame had run. */
  updated: boolean;
}

declare global {
  interface Window {
    keyTimings: KeyTiming[];
    keyMeasured(count: number): Promise<void>;
  }
}

function song(): string {
  const words = ['love', 'midnight', 'highway', 'table', "don't", 'rhythm', 'café', 'burning', 'I', 'echo'];
  const lines: string[] = [];
  for (let i = 0; i < LINES; i += 1) {
    if (i % 20 === 0) lines.push(`[Verse ${i / 20 + 1}]`);
    else if (i % 20 === 19) lines.push('');
    else lines.push(Array.from({ length: 8 }, (_, w) => words[(i * 7 + w * 3) % words.length]).join(' '));
  }
  return lines.join('\n');
}

/** Letters and spaces, with a line break after each phrase, as someone writing a new line would type. */
function keys(count: number): string[] {
  const phrase = [...'city lights burning slow', 'Enter'];
  return Array.from({ length: count }, (_, i) => {
    const key = phrase[i % phrase.length]!;
    return key === ' ' ? 'Space' : key;
  });
}

const percentile = (sorted: number[], p: number) =>
  sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)]!;

function report(name: string, valueMs: number, targetMs: number): void {
  console.log(`${name}_ms=${valueMs.toFixed(2)} target_ms=${targetMs} ${valueMs < targetMs ? 'ok' : 'OVER'}`);
}

const outDir = await mkdtemp(join(tmpdir(), 'versari-bench-editor-'));
await build({
  configFile: fileURLToPath(new URL('../harness/vite.config.ts', import.meta.url)),
  build: { outDir },
  logLevel: 'warn',
});
const [site, service, browser] = await Promise.all([serveDist(outDir), startTestService(), launchChromium()]);
try {
  const user = await service.createUser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  await page.goto(`${site.url}/`);
  await page.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
  // The size of the editor in the application window.
  await page.addStyleTag({ content: '.harness-editor { width: 960px; height: 720px; }' });
  await page.evaluate(
    async ({ token, accountId, lyrics }) => {
      const { api, storage } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      window.harness.mountEditor(
        account,
        { create: { title: 'Long Song', lyrics } },
        {
          editor: {
            showWordCount: true,
            showCharacterCount: true,
            showSyllableCount: true,
            showLineCount: true,
            showReadingTime: true,
          },
        },
      );
    },
    { token: user.token, accountId: user.id, lyrics: song() },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  await page.locator('.song-meta', { hasText: 'min read' }).waitFor();

  await page.evaluate(() => {
    const textarea = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
    const middle = textarea.value.indexOf('\n', textarea.value.length / 2);
    textarea.focus();
    textarea.setSelectionRange(middle, middle);
    window.keyTimings = [];
    const waiting = new Map<number, () => void>();
    window.keyMeasured = (count) =>
      window.keyTimings.length >= count
        ? Promise.resolve()
        : new Promise((resolve) => waiting.set(count, resolve));
    // Capture phase on the window: before any of the editor's own handlers.
    window.addEventListener(
      'keydown',
      (event) => {
        const start = event.timeStamp;
        const lengthBefore = textarea.value.length;
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            window.keyTimings.push({
              ms: performance.now() - start,
              updated: textarea.value.length !== lengthBefore,
            });
            waiting.get(window.keyTimings.length)?.();
          };
          channel.port2.postMessage(null);
        });
      },
      { capture: true },
    );
  });

  const sequence = keys(WARM_UP + KEYSTROKES);
  for (let i = 0; i < sequence.length; i += 1) {
    await page.keyboard.press(sequence[i]!);
    await page.evaluate((count) => window.keyMeasured(count), i + 1);
  }
  const timings = (await page.evaluate(() => window.keyTimings)).slice(WARM_UP);
  const sorted = timings.map((timing) => timing.ms).sort((a, b) => a - b);
  const updated = timings.filter((timing) => timing.updated).length;
  console.log(
    `${KEYSTROKES} keystrokes into ${LINES} lines, keydown to the task after the next frame: ` +
      `min ${sorted[0]!.toFixed(2)} ms, max ${sorted.at(-1)!.toFixed(2)} ms, text updated by then ${updated}/${KEYSTROKES}`,
  );
  report('editor_keystroke_2000_lines_median', percentile(sorted, 0.5), MEDIAN_TARGET_MS);
  report('editor_keystroke_2000_lines_p95', percentile(sorted, 0.95), P95_TARGET_MS);
  await context.close();
} finally {
  await browser.close();
  await Promise.all([site.close(), service.stop()]);
  await rm(outDir, { recursive: true, force: true });
}
