// The real host, driven by WebKitWebDriver on a display of its own, talking to a real stand-in service.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  pngSize,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type AppFolders,
  type Display,
} from './host';
import { waitFor, type Element, type Session } from './webdriver';

/** Runs `steps` in a host on `folders`, then closes it by the title bar's close button: it must end with 0. */
async function withHost(folders: AppFolders, steps: (session: Session) => Promise<void>) {
  const host = await launchHost({ display, folders, serviceUrl: service.url });
  try {
    try {
      await steps(host.session);
    } catch (error) {
      // What the window showed when a step failed, next to the other screenshots.
      await host.session.screenshot(join(screenshotDir, 'failure.png')).catch(() => undefined);
      throw error;
    }
    await host.session.click(await host.session.findElement('.titlebar-btn--close'));
    expect(await host.exited(30_000), host.log()).toBe(0);
  } finally {
    await host.stop();
  }
}

/** Waits for the app to be past its start: signs in when it asks (a kept session skips that), then the songs home. */
async function arrive(session: Session, user: TestUser, signInShot?: string) {
  const first = await waitFor('the sign-in form or the songs home', async () => {
    if ((await session.findElements('.ysp-new-btn')).length > 0) return 'home';
    if ((await session.findElements('input[name="email"]')).length > 0) return 'sign-in';
    return undefined;
  });
  if (first === 'sign-in') {
    await session.sendKeys(await session.findElement('input[name="email"]'), user.email);
    await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
    if (signInShot) await session.screenshot(join(screenshotDir, signInShot));
    await session.click(await session.findElement('button.login-submit'));
  }
  await session.waitForElement('.ysp-new-btn');
}

/** The songs list's card of the song titled `title`. */
function songCard(session: Session, title: string) {
  return waitFor(`the card of "${title}"`, async () => {
    for (const card of await session.findElements('[data-testid="songs.sidebar.item"]')) {
      // The card's own text: the driver's rendered text leaves out the clamped title.
      const text = await session.executeSync('return arguments[0].textContent;', [card]);
      if (typeof text === 'string' && text.includes(title)) return card;
    }
    return undefined;
  });
}

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host end-to-end tests: ${missing}.`);

let display: Display;
let service: TestService;

describe.skipIf(missing !== null)('the real host under WebKitWebDriver', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('starts on its own page, shows it whole, and ends with exit 0 when the session is deleted', async () => {
    const folders = appFolders();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    try {
      expect(host.session.capabilities.browserName).toBe('Versari');
      await host.session.waitForElement('#root > *');
      expect(await host.session.url()).toMatch(/^versari:\/\/localhost\//);
      expect(await host.session.executeSync('return window.__VERSARI_CONFIG__.apiBaseUrl;')).toBe(
        service.url,
      );

      const shot = join(screenshotDir, 'host-start.png');
      await host.session.screenshot(shot);
      expect(pngSize(readFileSync(shot))).toEqual({ width: 1280, height: 800 });

      await host.session.delete();
      expect(await host.exited()).toBe(0);
    } finally {
      await host.stop();
      folders.remove();
    }
  });

  test('a new user signs in, writes a song, closes by the title bar and finds it at every next start', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    const title = 'Harbour Lights';
    const lyrics = 'Lanterns on the water';
    const edit = 'Calling me home';
    // The stored lyrics end with a line break; the caret goes after it.
    const lyricsOf = async (session: Session, area: Element) => {
      const value = await session.property(area, 'value');
      return typeof value === 'string' ? value.trimEnd() : value;
    };
    try {
      // First start: sign in, write the song, save it, close the window by its own button.
      await withHost(folders, async (session) => {
        await arrive(session, user, 'sign-in.png');
        await session.screenshot(join(screenshotDir, 'songs-home-empty.png'));
        await session.click(await session.waitForElement('.ysp-new-btn'));
        // The draft comes with a title to replace: select it, then type over it.
        const titleInput = await session.waitForElement('#song-title-input');
        await session.executeSync('arguments[0].select();', [titleInput]);
        await session.sendKeys(titleInput, title);
        expect(await session.property(titleInput, 'value')).toBe(title);
        await session.sendKeys(await session.findElement('.lyrics-textarea'), lyrics);
        await session.click(await session.findElement('button[aria-label="Create"]'));
        await waitFor('the song to be stored', async () =>
          (await session.findElements('button[aria-label="Save"]')).length > 0 ? true : undefined,
        );
        await session.screenshot(join(screenshotDir, 'editor.png'));
        // The close by the title bar unloads the page: its beforeunload listeners run.
        await session.executeSync(
          "addEventListener('beforeunload', () => localStorage.setItem('e2e-unloaded', 'yes'));",
        );
      });

      // Second start on the same folders: the song is listed and opens with its lyrics; an edit left unsaved
      // is saved by the close (automatic save is on by default).
      await withHost(folders, async (session) => {
        await arrive(session, user);
        expect(await session.executeSync("return localStorage.getItem('e2e-unloaded');")).toBe('yes');
        const card = await songCard(session, title);
        await session.screenshot(join(screenshotDir, 'songs-list.png'));
        await session.click(card);
        const area = await session.waitForElement('.lyrics-textarea');
        await waitFor('the lyrics', async () =>
          (await lyricsOf(session, area)) === lyrics ? true : undefined,
        );
        await session.sendKeys(area, edit);
        expect(await lyricsOf(session, area)).toBe(`${lyrics}\n${edit}`);
        // Still unsaved when the window is asked to close: the close saves it.
        const save = await session.findElement('button[aria-label="Save"]');
        expect(await session.property(save, 'disabled')).toBe(false);
      });

      // Third start: the edit made just before the close is there.
      await withHost(folders, async (session) => {
        await arrive(session, user);
        await session.click(await songCard(session, title));
        const area = await session.waitForElement('.lyrics-textarea');
        await waitFor('the edited lyrics', async () =>
          (await lyricsOf(session, area)) === `${lyrics}\n${edit}` ? true : undefined,
        );
      });
    } finally {
      folders.remove();
    }
  }, 180_000);
});
