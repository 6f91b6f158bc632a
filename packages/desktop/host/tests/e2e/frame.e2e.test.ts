// The frame in the real host, in its default 1280×800 window: every main view holding more than fits scrolls
// its own content down to the last item (the main area itself never scrolls), and the sign-in screen has the
// title bar, whose close ends the application. A screenshot of each view is kept for people to look at.
import { join } from 'node:path';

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

const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#9d4edd',
  gradientTo: '#00f5ff',
  angle: 135,
  glyph: '♪',
};

describe.skipIf(missing !== null)('the frame in the real host', () => {
  const bed = hostTestBed();

  test('every main view with more than fits scrolls to its last item at 1280×800', async () => {
    const user = await bed.service.createUser();
    const api = bed.service.client({ token: user.token });
    const SONGS = 60;
    const DELETED = 30;
    const PROJECTS = 40;
    const TAKES = 30;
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
        { name: 'songs', open: async () => {}, item: '.song-pill', total: SONGS },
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
        await session.screenshot(join(screenshotDir, `frame-scrolled-${view.name}.png`));
      }
      for (const view of views) {
        expect(outcomes[view.name], `${view.name}: ${JSON.stringify(outcomes[view.name])}`).toMatchObject({
          inView: true,
          onTop: true,
        });
      }
      // The recorder's own controls are reachable too: the record button lies above the takes.
      expect(
        await session.executeSync(
          "const v = document.querySelector('.recorder'); v.scrollTop = 0; return v.scrollTop === 0 && v.scrollHeight > v.clientHeight;",
        ),
      ).toBe(true);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'frame-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 300_000);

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
