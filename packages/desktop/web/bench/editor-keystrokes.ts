// Typing into the real lyrics editor in Debian's chromium: songs of 100, 500 and 2,000 lines over the real song
// store, every status item on, 300 keystrokes in the middle of the text; once with no marks, once with every mark,
// the gutter and its structure labels on (timed once the marks are drawn), against a plain text area typed the same
// way. `--lines=500` (or `--lines=100,2000`) runs only those sizes. Exits with 1 when a ratio misses its target.
//
// Each keystroke is timed in the page from the keydown event's own time stamp (when the browser took the key, so
// a main thread still busy with the previous key counts) to the first task after the next animation frame: the
// key's handlers, React's render and the frame that shows the new text (style, layout, paint) have all run.
// With marks on, the text area's own text is transparent and the overlay draws what it shows, so there a key is
// timed to the first task after the frame that follows the overlay's change: a key the overlay draws late counts.
// Frames are not held to a 60 Hz display clock (vsync and the frame-rate limit are off): waiting for the display's
// next tick depends on when in its period the key falls, not on the editor, and would add up to 16.7 ms at random.
// Keys go one at a time at a fast typist's pace (80 ms apart, or later when the previous one was not measured yet),
// with the pointer resting over the text; twenty keys before the timed ones warm the page up, as a session that
// has been typing would be. A plain text area with the same text and typography, in a context of its own and typed
// the same way, shows how much of the figure is the browser's own editing and layout of 2,000 lines.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

import { startTestService } from '@versari/service/testing.ts';
import type { Page } from 'playwright-core';
import { build } from 'vite';

import { launchChromium, serveDist } from '../tests/browser';
import type {} from '../harness/main';

const SIZES = [100, 500, 2000];
const WARM_UP = 20;
const KEYSTROKES = 300;
/** A fast typist: 150 words a minute of five letters and a space, 12.5 keys a second. */
const KEY_INTERVAL_MS = 80;
/** Against the plain text area, at every size. */
const EVERY_MARK_MEDIAN_TARGET = 1.2;
const EVERY_MARK_P95_TARGET = 1.3;
const NO_MARKS_MEDIAN_TARGET = 1.1;

function chosenSizes(args: readonly string[]): number[] {
  const given = args.find((arg) => arg.startsWith('--lines='));
  if (given === undefined) return SIZES;
  const sizes = given
    .slice('--lines='.length)
    .split(',')
    .map((size) => Number(size));
  if (sizes.length === 0 || sizes.some((size) => !Number.isInteger(size) || size < 1 || size > 100_000)) {
    console.error(`${given}: give line counts from 1 to 100000, separated by commas, as in --lines=100,2000`);
    process.exit(2);
  }
  return sizes;
}

const EVERY_MARK = {
  sectionColorCoding: true,
  focusMode: true,
  rhymeHighlighting: true,
  syllableStressHighlighting: true,
  matchingWordHighlight: true,
  showWhitespace: true,
  showLineEndings: true,
  showLineNumbers: true,
  showStructureLabels: true,
};
const STATUS_ITEMS = {
  showWordCount: true,
  showCharacterCount: true,
  showSyllableCount: true,
  showLineCount: true,
  showReadingTime: true,
};

interface KeyTiming {
  ms: number;
  /** The text area held the key's text when the frame had run, and the overlay had drawn it if there is one. */
  updated: boolean;
}

declare global {
  interface Window {
    keyTimings: KeyTiming[];
    keyMeasured(count: number): Promise<void>;
  }
}

function song(count: number): string {
  const words = ['love', 'midnight', 'highway', 'table', "don't", 'rhythm', 'café', 'burning', 'I', 'echo'];
  const lines: string[] = [];
  for (let i = 0; i < count; i += 1) {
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

let missed = 0;

function reportRatio(name: string, ratio: number, target: number): void {
  const ok = ratio <= target;
  if (!ok) missed += 1;
  console.log(`${name}=${ratio.toFixed(3)} target=${target} ${ok ? 'ok' : 'OVER'}`);
}

interface Timed {
  sorted: number[];
  updated: number;
}

const summary = (name: string, timed: Timed) =>
  `${name}: median ${percentile(timed.sorted, 0.5).toFixed(2)} ms, p95 ${percentile(timed.sorted, 0.95).toFixed(2)} ms, ` +
  `min ${timed.sorted[0]!.toFixed(2)} ms, max ${timed.sorted.at(-1)!.toFixed(2)} ms, text updated by then ${timed.updated}/${KEYSTROKES}`;

/** How long a key waits for the overlay to draw it before it is counted as not shown. */
const SHOWN_WITHIN_MS = 2_000;

/**
 * Types the key sequence into the page's text area from its middle and times each key; with `drawnBy`, the
 * element that draws the text over the text area, each key is timed until that element has changed.
 */
async function typeAndTime(page: Page, selector: string, drawnBy: string | null = null): Promise<Timed> {
  await page.evaluate(
    ({ selector, drawnBy, shownWithin }) => {
      const textarea = document.querySelector<HTMLTextAreaElement>(selector)!;
      const drawing = drawnBy === null ? null : document.querySelector(drawnBy);
      if (drawnBy !== null && drawing === null) throw new Error(`${drawnBy} is not on the page`);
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
          // Resolves at the overlay's next change (at once without one), false when none came in time. Inline:
          // the page gets this function's text, without the helpers a named function would be compiled to need.
          void new Promise<boolean>((resolve) => {
            if (drawing === null) {
              resolve(true);
              return;
            }
            const observer = new MutationObserver(() => {
              observer.disconnect();
              clearTimeout(timer);
              resolve(true);
            });
            const timer = setTimeout(() => {
              observer.disconnect();
              resolve(false);
            }, shownWithin);
            observer.observe(drawing, { childList: true, subtree: true, characterData: true });
          }).then((shown) =>
            requestAnimationFrame(() => {
              const channel = new MessageChannel();
              channel.port1.onmessage = () => {
                window.keyTimings.push({
                  ms: performance.now() - start,
                  updated: shown && textarea.value.length !== lengthBefore,
                });
                waiting.get(window.keyTimings.length)?.();
              };
              channel.port2.postMessage(null);
            }),
          );
        },
        { capture: true },
      );
    },
    { selector, drawnBy, shownWithin: SHOWN_WITHIN_MS },
  );
  // The pointer rests over the text, as after clicking into it; the browser hit-tests it after each layout.
  await page.hover(selector);
  const sequence = keys(WARM_UP + KEYSTROKES);
  for (let i = 0; i < sequence.length; i += 1) {
    const pressed = performance.now();
    await page.keyboard.press(sequence[i]!);
    await page.evaluate((count) => window.keyMeasured(count), i + 1);
    const left = KEY_INTERVAL_MS - (performance.now() - pressed);
    if (left > 0) await new Promise((resolve) => setTimeout(resolve, left));
  }
  const timings = (await page.evaluate(() => window.keyTimings)).slice(WARM_UP);
  return {
    sorted: timings.map((timing) => timing.ms).sort((a, b) => a - b),
    updated: timings.filter((timing) => timing.updated).length,
  };
}

const sizes = chosenSizes(process.argv.slice(2));
const outDir = await mkdtemp(join(tmpdir(), 'versari-bench-editor-'));
await build({
  configFile: fileURLToPath(new URL('../harness/vite.config.ts', import.meta.url)),
  build: { outDir },
  logLevel: 'warn',
});
const [site, service, browser] = await Promise.all([
  serveDist(outDir),
  startTestService(),
  launchChromium(['--disable-gpu-vsync', '--disable-frame-rate-limit']),
]);
try {
  const user = await service.createUser();

  /** A fresh page with the editor on a new copy of the song, in a context of its own; answers its text area. */
  async function typeIntoEditor(lyrics: string, editor: Record<string, boolean>, marksDrawn: string | null) {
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
      async ({ token, accountId, lyrics, editor }) => {
        const { api, storage } = window.harness;
        api.setAuthToken(token);
        const account = storage.openSyncAccount(accountId);
        await account.lockAcquired;
        window.harness.mountEditor(account, { create: { title: 'Long Song', lyrics } }, { editor });
      },
      { token: user.token, accountId: user.id, lyrics, editor },
    );
    await page.getByRole('button', { name: 'Create test song' }).click();
    const area = page.getByRole('textbox', { name: 'Lyrics editor' });
    await area.waitFor();
    await page.locator('.song-meta', { hasText: 'min read' }).waitFor();
    if (marksDrawn !== null)
      await page.locator(marksDrawn).first().waitFor({ state: 'attached', timeout: 60_000 });
    const timed = await typeAndTime(page, '.lyrics-textarea', marksDrawn === null ? null : '.editor-overlay');
    const typography = await area.evaluate((element) => {
      const style = getComputedStyle(element);
      return `font: ${style.font}; letter-spacing: ${style.letterSpacing}; white-space: ${style.whiteSpace}; padding: ${style.padding}; tab-size: ${style.tabSize};`;
    });
    const typed = await area.inputValue();
    await context.close();
    return { timed, typography, typed };
  }

  for (const lines of sizes) {
    const lyrics = song(lines);
    const bare = await typeIntoEditor(lyrics, STATUS_ITEMS, null);
    // The marks the service answers for are drawn before the keys are timed; the others are drawn at once.
    const marked = await typeIntoEditor(
      lyrics,
      { ...STATUS_ITEMS, ...EVERY_MARK },
      '.editor-overlay .stress-primary',
    );

    // Its own context, so that nothing of the editor's page shares its renderer.
    const plainContext = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const plainPage = await plainContext.newPage();
    await plainPage.goto(`${site.url}/`);
    await plainPage.evaluate(
      ({ lyrics, typography }) => {
        const plain = document.createElement('textarea');
        plain.className = 'plain-textarea';
        plain.style.cssText = `box-sizing: border-box; width: 960px; height: 640px; ${typography}`;
        plain.value = lyrics;
        document.body.append(plain);
      },
      { lyrics: bare.typed, typography: bare.typography },
    );
    const plain = await typeAndTime(plainPage, '.plain-textarea');
    await plainContext.close();

    console.log(`${KEYSTROKES} keystrokes into ${lines} lines, keydown to the task after the next frame:`);
    console.log(summary('plain text area', plain));
    console.log(summary('editor, no marks', bare.timed));
    console.log(summary('editor, every mark, gutter and structure labels', marked.timed));
    const ratio = (timed: Timed, p: number) => percentile(timed.sorted, p) / percentile(plain.sorted, p);
    reportRatio(
      `editor_${lines}_lines_no_marks_vs_plain_median`,
      ratio(bare.timed, 0.5),
      NO_MARKS_MEDIAN_TARGET,
    );
    console.log(`editor_${lines}_lines_no_marks_vs_plain_p95=${ratio(bare.timed, 0.95).toFixed(3)}`);
    reportRatio(
      `editor_${lines}_lines_every_mark_vs_plain_median`,
      ratio(marked.timed, 0.5),
      EVERY_MARK_MEDIAN_TARGET,
    );
    reportRatio(
      `editor_${lines}_lines_every_mark_vs_plain_p95`,
      ratio(marked.timed, 0.95),
      EVERY_MARK_P95_TARGET,
    );
  }
} finally {
  await browser.close();
  await Promise.all([site.close(), service.stop()]);
  await rm(outDir, { recursive: true, force: true });
}
if (missed > 0) {
  console.error(`${missed} target${missed === 1 ? '' : 's'} missed`);
  process.exitCode = 1;
}
