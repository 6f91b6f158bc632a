// The frame in the real host, in its default 1280×800 window and at its 800×600 minimum: every main view holding
// more than fits scrolls its own content down to the last item (the main area itself never scrolls), the title
// bar keeps its buttons, and the sign-in screen has the title bar, whose close ends the application. A screenshot of each view is kept for people to look at.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { describe, expect, test } from 'vitest';

import { appFolders, screenshotDir, whyHostTestsCannotRun } from './host';
import { clickText, signIn } from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host frame tests: ${missing}.`);

const count = (session: Session, css: string) =>
  session.executeSync(`return document.querySelectorAll(${JSON.stringify(css)}).length;`);

const countReaches = (session: Session, css: string, wanted: number) =>
  waitFor(
    `${wanted} of ${css}`,
    async () => ((await count(session, css)) === wanted ? true : undefined),
    60_000,
  );

/**
 * Scrolls the last `item` into view as the wheel would: through the nearest ancestor that lets its content
 * scroll (overflow auto or scroll); a view cut off by a clipping parent has none. Answers where the item ended
 * up, or why it cannot be reached.
 */
const SCROLL_TO_LAST = `
const [css, done] = arguments;
const items = document.querySelectorAll(css);
const item = items[items.length - 1];
if (!item) { done({ error: 'no item ' + css }); return; }
let box = item.parentElement;
while (box && !(['auto', 'scroll'].includes(getComputedStyle(box).overflowY) && box.scrollHeight > box.clientHeight))
  box = box.parentElement;
if (!box) { done({ error: 'no ancestor of the last item scrolls' }); return; }
box.scrollTop = box.scrollHeight;
requestAnimationFrame(() => requestAnimationFrame(() => {
  const r = item.getBoundingClientRect();
  const v = box.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  done({
    box: box.className,
    scrollTop: box.scrollTop,
    rect: [Math.round(r.top), Math.round(r.bottom), Math.round(v.top), Math.round(v.bottom)],
    window: [innerWidth, innerHeight],
    inView: r.top >= v.top - 1 && r.bottom <= Math.min(v.bottom, innerHeight) + 1,
    onTop: hit !== null && item.contains(hit),
  });
}));`;

// Takes for the recorder, put straight into the page's store: a few bytes each are enough for the list.
const SEED_TAKES = `
const [songId, total, done] = arguments;
const open = indexedDB.open('versari-recordings', 1);
open.onupgradeneeded = () =>
  open.result.createObjectStore('recordings', { keyPath: 'id' }).createIndex('songId', 'songId', { unique: false });
open.onerror = () => done(String(open.error));
open.onsuccess = () => {
  const db = open.result;
  const tx = db.transaction('recordings', 'readwrite');
  for (let i = 1; i <= total; i++) {
    tx.objectStore('recordings').add({
      id: 'rec_seed_' + i, songId, label: 'Take ' + i, blob: new Blob([new Uint8Array(16)], { type: 'audio/wav' }),
      duration: 2, createdAt: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString(),
    });
  }
  tx.oncomplete = () => { db.close(); done('ok'); };
  tx.onerror = () => done(String(tx.error));
};`;

// Each title-bar button: its label, and whether it lies inside the window with nothing drawn over its centre.
const TITLE_BAR_BUTTONS = `
return [...document.querySelectorAll('.titlebar .titlebar-btn')].map((b) => {
  const r = b.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return {
    label: b.getAttribute('aria-label'),
    shown: r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight && hit !== null && b.contains(hit),
  };
});`;

/** Sizes the application's window as a window manager would; the display runs none, so X obeys at once. */
async function resizeWindow(display: string, width: number, height: number): Promise<void> {
  const env = { ...process.env, DISPLAY: display };
  const run = promisify(execFile);
  const { stdout } = await run(
    'timeout',
    ['60', 'xdotool', 'search', '--sync', '--onlyvisible', '--name', 'Versari'],
    {
      env,
    },
  );
  for (const window of stdout.trim().split('\n')) {
    await run('xdotool', ['windowsize', '--sync', window, String(width), String(height)], { env });
  }
}

const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#9d4edd',
  gradientTo: '#00f5ff',
  angle: 135,
  glyph: '♪',
};

describe.skipIf(missing !== null)('the frame in the real host', () => {
  const bed = hostTestBed();

  test('every main view with more than fits scrolls to its last item, at 1280×800 and at the 800×600 minimum', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    const SONGS = 1000;
    const DELETED = 100;
    const PROJECTS = 200;
    const TAKES = 500;
    for (let i = 1; i <= SONGS + DELETED; i++) {
      await api.song.create.mutate({ id: `song_frame_${i}`, title: `Song ${i}`, lyrics: `line ${i}` });
    }
    for (let i = SONGS + 1; i <= SONGS + DELETED; i++)
      await api.song.delete.mutate({ id: `song_frame_${i}` });
    for (let i = 1; i <= PROJECTS; i++) {
      await api.project.create.mutate({ name: `Project ${i}`, type: 'album', cover });
    }
    const folders = appFolders();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await signIn(session, user);
      const size = await session.executeSync('return [innerWidth, innerHeight];');
      expect(size).toEqual([1280, 800]);
      expect(await session.executeAsync(SEED_TAKES, ['song_frame_1', TAKES])).toBe('ok');

      // view, how it is reached, its items and how many there are
      const views: { name: string; open(): Promise<void>; item: string; total: number }[] = [
        {
          name: 'songs',
          open: () => clickText(session, '.nav-item', 'Your Songs'),
          item: '.song-pill',
          total: SONGS,
        },
        {
          name: 'trash',
          open: async () => session.click(await session.waitForElement('[data-testid="songs.trash.open"]')),
          item: '.rdp-row',
          total: DELETED,
        },
        {
          name: 'projects',
          open: () => clickText(session, '.nav-item', 'Projects'),
          item: '.project-card',
          total: PROJECTS,
        },
        {
          name: 'recorder',
          open: async () => {
            await clickText(session, '.nav-item', 'Voice Recorder');
            const select = await session.waitForElement('[data-testid="recorder-song-select"]', 60_000);
            await session.executeSync(
              "arguments[0].value = 'song_frame_1'; arguments[0].dispatchEvent(new Event('change', { bubbles: true }));",
              [select],
            );
          },
          item: '[data-testid="recorder-item"]',
          total: TAKES,
        },
      ];
      const scrollEveryView = async (windowSize: string) => {
        const outcomes: Record<string, unknown> = {};
        for (const view of views) {
          await view.open();
          await countReaches(session, view.item, view.total);
          // A list that is read again while it shows (the trash after its start-up sweep) may be drawn anew
          // under the scroll: scroll again until the last item stays in view, as a user's next turn would.
          await waitFor(
            `the last of ${view.item} in view`,
            async () => {
              const outcome = (await session.executeAsync(SCROLL_TO_LAST, [view.item])) as Record<
                string,
                unknown
              >;
              outcomes[view.name] = outcome;
              return outcome.inView === true && outcome.onTop === true ? true : undefined;
            },
            60_000,
          ).catch(() => undefined);
          await session.screenshot(join(screenshotDir, `frame-scrolled-${view.name}-${windowSize}.png`));
        }
        for (const view of views) {
          expect(
            outcomes[view.name],
            `${view.name} at ${windowSize}: ${JSON.stringify(outcomes[view.name])}`,
          ).toMatchObject({ inView: true, onTop: true });
        }
        // The recorder's own controls are reachable too: the record button lies above the takes.
        expect(
          await session.executeSync(
            "const v = document.querySelector('.recorder'); v.scrollTop = 0; return v.scrollTop === 0 && v.scrollHeight > v.clientHeight;",
          ),
        ).toBe(true);
        // The title bar keeps every button in the window, each the topmost thing where it is drawn.
        expect(await session.executeSync(TITLE_BAR_BUTTONS), windowSize).toEqual([
          { label: 'Minimize', shown: true },
          { label: 'Maximize', shown: true },
          { label: 'Close', shown: true },
        ]);
      };

      await scrollEveryView('1280x800');
      await resizeWindow(bed.display.name, 800, 600);
      await waitFor('the page at 800×600', async () =>
        JSON.stringify(await session.executeSync('return [innerWidth, innerHeight];')) === '[800,600]'
          ? true
          : undefined,
      );
      await scrollEveryView('800x600');
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'frame-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 600_000);

  test('the sign-in screen has the title bar, and its close ends the application', async () => {
    const folders = appFolders();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await session.waitForElement('input[name="email"]', 60_000);
      const bar = await waitFor('the title bar with its buttons ready', async () => {
        const found = (await session.executeSync(`
const bar = document.querySelector('.titlebar');
if (!bar) return null;
const r = bar.getBoundingClientRect();
const buttons = [...bar.querySelectorAll('.titlebar-btn')];
if (buttons.some((b) => b.disabled)) return null;
const close = bar.querySelector('.titlebar-btn--close').getBoundingClientRect();
const hit = document.elementFromPoint(close.left + close.width / 2, close.top + close.height / 2);
return {
  top: r.top, height: r.height, width: r.width,
  buttons: buttons.map((b) => b.getAttribute('aria-label')),
  closeOnTop: hit !== null && hit.closest('.titlebar-btn--close') !== null,
  drag: bar.hasAttribute('data-versari-drag-region'),
};`)) as Record<string, unknown> | null;
        return found ?? undefined;
      });
      expect(bar).toEqual({
        top: 0,
        height: 32,
        width: 1280,
        buttons: ['Minimize', 'Maximize', 'Close'],
        closeOnTop: true,
        drag: true,
      });
      await session.screenshot(join(screenshotDir, 'frame-sign-in.png'));
      await session.click(await session.findElement('.titlebar-btn--close'));
      expect(await host.exited(30_000), host.log()).toBe(0);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'frame-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 180_000);
});
