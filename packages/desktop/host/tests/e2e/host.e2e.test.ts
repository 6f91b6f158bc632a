// The real host, driven by WebKitWebDriver on a display of its own, talking to a real stand-in service.
import { createHash } from 'node:crypto';
import {
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { accountDatabaseName, preferencesKey } from '@versari/core/storage/accountScope.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { z } from 'zod';

import {
  appFolders,
  fixtureFiles,
  installModels,
  launchHost,
  pngSize,
  repoRoot,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type AppFolders,
  type Display,
} from './host';
import { waitFor, type Element, type Session } from './webdriver';

/** Runs `steps` in a host on `folders`, then closes it by the title bar's close button: it must end with 0. */
async function withHost(
  folders: AppFolders,
  steps: (session: Session) => Promise<void>,
  env?: Record<string, string>,
) {
  const host = await launchHost({ display, folders, serviceUrl: service.url, env });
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

/** From the songs home: a new song with `title` and `lyrics`, created and stored; the editor stays open on it. */
async function createSong(session: Session, title: string, lyrics: string) {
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
}

/** The text an element holds, hidden parts included. */
async function textOf(session: Session, css: string): Promise<string | null> {
  const text = await session.executeSync(
    'const found = document.querySelector(arguments[0]); return found ? found.textContent : null;',
    [css],
  );
  return typeof text === 'string' ? text : null;
}

/** What the page says when it finds its songs database damaged. */
const DATABASE_REBUILT =
  "This computer's copy of your songs was damaged and has been rebuilt from your account. The damaged copy is " +
  'kept; changes in it that had not reached your account could not be read.';

const buttonSchema = z.object({ label: z.string(), recording: z.boolean() }).nullable();

/** The Dictate/Stop button as the user sees it; null while there is none. */
async function dictateButton(session: Session) {
  const state = await session.executeSync(
    "const b = document.querySelector('button.dictate-button');" +
      " return b ? { label: b.textContent, recording: b.classList.contains('recording') } : null;",
  );
  return buttonSchema.parse(state);
}

const iconSchema = z.object({ type: z.string().nullable(), bytes: z.array(z.number()) });

const storedSettingsSchema = z.object({ advanced: z.object({ showVadDebugOverlay: z.unknown() }) });

const waitForSaved = (session: Session) =>
  waitFor(
    'the song to be saved',
    async () => ((await textOf(session, '.save-state')) === 'Saved' ? true : undefined),
    60_000,
  );

/** The WebDriver key code of Enter. */
const ENTER = '\uE007';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host end-to-end tests: ${missing}.`);

const dictationFixtures = fixtureFiles({
  tinyModel: 'models/for-tests-ggml-tiny.en.bin',
  sileroModel: 'models/ggml-silero-v5.1.2.bin',
  speech: 'audio/jfk.wav',
});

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
      // The storage providers' public hosts, and no client id: none can be connected.
      expect(await host.session.executeSync('return window.__VERSARI_CONFIG__.storageProviders;')).toEqual({
        dropbox: {
          authBase: 'https://www.dropbox.com',
          tokenBase: 'https://api.dropboxapi.com',
          apiBase: 'https://api.dropboxapi.com',
          clientId: '',
        },
        onedrive: {
          authBase: 'https://login.microsoftonline.com',
          tokenBase: 'https://login.microsoftonline.com',
          apiBase: 'https://graph.microsoft.com',
          clientId: '',
        },
        'google-drive': {
          authBase: 'https://accounts.google.com',
          tokenBase: 'https://oauth2.googleapis.com',
          apiBase: 'https://www.googleapis.com',
          clientId: '',
        },
      });

      // The start page names its icon, which the host serves as the page's build wrote it.
      expect(
        await host.session.executeSync(
          "return document.querySelector('link[rel=\"icon\"]').getAttribute('href');",
        ),
      ).toBe('/favicon.ico');
      const served = iconSchema.parse(
        await host.session.executeAsync(
          'const done = arguments[arguments.length - 1];' +
            " fetch('/favicon.ico').then(async (r) => done({ type: r.headers.get('content-type'), bytes:" +
            ' Array.from(new Uint8Array(await r.arrayBuffer())) }), (e) => done({ type: String(e), bytes: [] }));',
        ),
      );
      expect(served.type).toBe('image/x-icon');
      expect(
        Buffer.from(served.bytes).equals(readFileSync(join(repoRoot, 'packages/desktop/dist/favicon.ico'))),
      ).toBe(true);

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

  test('a provider token the page keeps lies in the web-data folder, which no other user can enter', async () => {
    const folders = appFolders();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    try {
      await host.session.waitForElement('#root > *');
      await host.session.executeSync(
        "localStorage.setItem('vr_oauth_dropbox:acc-mode', JSON.stringify({ accessToken: 'secret', provider: 'dropbox' }));",
      );
      expect(
        await host.session.executeSync("return localStorage.getItem('vr_oauth_dropbox:acc-mode');"),
      ).toContain('secret');
      const webData = join(folders.env.XDG_DATA_HOME as string, 'com.versari.desktop', 'webview');
      expect(statSync(webData).mode & 0o777).toBe(0o700);
      expect(statSync(webData).uid).toBe(process.getuid?.());
    } finally {
      await host.stop();
      folders.remove();
    }
  });

  test('a new user signs in, writes a song, closes by the title bar and finds it at every next start; the service holds an edit made just before a close', async () => {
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
        await createSong(session, title, lyrics);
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
      // The close gave the push its time: the service holds the edit before this device starts again.
      const onService = await service.client({ token: user.token }).song.list.query();
      expect(onService.find((song) => song.title === title)?.lyrics.trimEnd()).toBe(`${lyrics}\n${edit}`);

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

  test('killed while typing without a pause, the next start has every line typed up to a second before', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    const title = 'Night Shift';
    try {
      const first = await launchHost({ display, folders, serviceUrl: service.url });
      const completed: { line: string; at: number }[] = [];
      let killedAt = 0;
      try {
        await arrive(first.session, user);
        await createSong(first.session, title, 'opening line');
        await waitForSaved(first.session);
        const area = await first.session.findElement('.lyrics-textarea');
        await first.session.executeSync(
          'arguments[0].focus(); arguments[0].setSelectionRange(arguments[0].value.length, arguments[0].value.length);',
          [area],
        );
        // Well under the pause that saves by itself: only the kept copy can bring these lines back. A driver
        // call stalled past that pause on a loaded machine lets a save in, or types the first line only after
        // the typing time is over; typing then goes on until the last lines are unsaved again and one of
        // them is over a second old (bounded).
        let text = String(await first.session.executeSync('return arguments[0].value;', [area]));
        const typingUntil = Date.now() + 4000;
        const giveUpAt = Date.now() + 60_000;
        const unsaved = async () => (await textOf(first.session, '.save-state')) === 'Unsaved changes';
        let savedSeenAt = 0;
        const killable = async () => {
          if (!(await unsaved())) {
            savedSeenAt = Date.now();
            return false;
          }
          return completed.some(({ at }) => at > savedSeenAt && at < Date.now() - 1500);
        };
        for (let i = 1; Date.now() < typingUntil || (Date.now() < giveUpAt && !(await killable())); i += 1) {
          const line = `typed line ${i}`;
          try {
            await first.session.sendKeys(area, `${line}${ENTER}`);
          } catch (error) {
            // On a loaded machine the driver can fail a call whose keys all arrived, or none of them
            // ("unknown error"); the window's text tells which, and a call that typed nothing is made again.
            const now = String(await first.session.executeSync('return arguments[0].value;', [area]));
            if (now === text) await first.session.sendKeys(area, `${line}${ENTER}`);
            else if (now !== `${text}${line}\n`) {
              throw new Error(
                `${String(error)}; the text ends ${JSON.stringify(now.slice(-40))}\n${first.log()}`,
              );
            }
          }
          text += `${line}\n`;
          completed.push({ line, at: Date.now() });
        }
        expect(await textOf(first.session, '.save-state')).toBe('Unsaved changes');
        killedAt = Date.now();
        await first.kill();
      } finally {
        await first.stop();
      }
      const due = completed.filter(({ at }) => at < killedAt - 1000).map(({ line }) => line);
      expect(due.length).toBeGreaterThan(0);

      // The next start opens the song with the kept lines, unsaved, and says so.
      const second = await launchHost({ display, folders, serviceUrl: service.url });
      try {
        const { session } = second;
        await waitFor(
          'the sign-in form or the editor',
          async () => {
            if ((await session.findElements('input[name="email"]')).length > 0) {
              await session.sendKeys(await session.findElement('input[name="email"]'), user.email);
              await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
              await session.click(await session.findElement('button.login-submit'));
              return undefined;
            }
            return (await session.findElements('.lyrics-textarea')).length > 0 ? true : undefined;
          },
          60_000,
        );
        const area = await session.findElement('.lyrics-textarea');
        const value = await waitFor('the kept lines', async () => {
          const text = await session.property(area, 'value');
          return typeof text === 'string' && text.includes(due.at(-1)!) ? text : undefined;
        });
        const lines = value.split('\n');
        expect(lines.slice(0, due.length + 1)).toEqual(['opening line', ...due]);
        await waitFor('the recovery notice', async () =>
          (await textOf(session, '.app-container'))?.includes(`Recovered unsaved changes to “${title}”.`)
            ? true
            : undefined,
        );
        expect(await textOf(session, '.save-state')).toBe('Unsaved changes');
        await session.screenshot(join(screenshotDir, 'recovered-after-kill.png'));
      } finally {
        await second.stop();
      }
    } finally {
      folders.remove();
    }
  }, 240_000);

  test('a songs database garbled on disk is set aside: the next start says so once and lists the songs from the account', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    const title = 'Harbor Lights';
    try {
      await withHost(folders, async (session) => {
        await arrive(session, user);
        await createSong(session, title, 'first line');
        await waitForSaved(session);
      });
      // The songs database and its write-ahead log, as a failing disk could leave them. The web view keeps
      // each database in a folder named by the SHA-256 of its name.
      const folder = (readdirSync(folders.root, { recursive: true }) as string[]).find((path) =>
        path.endsWith(
          `/${createHash('sha256').update(accountDatabaseName(user.id)).digest('hex').toUpperCase()}`,
        ),
      );
      expect(folder).toBeDefined();
      const database = join(folders.root, folder!, 'IndexedDB.sqlite3');
      expect(statSync(database).size).toBeGreaterThan(0);
      const files = [database, `${database}-wal`].filter((file) => existsSync(file));
      for (const file of files) {
        const fd = openSync(file, 'r+');
        try {
          writeSync(fd, Buffer.alloc(Math.min(8192, statSync(file).size), 0x5a), 0, undefined, 0);
        } finally {
          closeSync(fd);
        }
      }

      await withHost(folders, async (session) => {
        await arrive(session, user);
        await waitFor(
          'the notice',
          async () =>
            (await textOf(session, '.app-container'))?.includes(DATABASE_REBUILT) ? true : undefined,
          60_000,
        );
        await songCard(session, title);
        await session.screenshot(join(screenshotDir, 'database-rebuilt.png'));
      });
      // The garbled files are kept as they were.
      for (const file of files)
        expect(
          readFileSync(file)
            .subarray(0, 16)
            .every((byte) => byte === 0x5a),
        ).toBe(true);

      // The start after that opens the new database without a word.
      await withHost(folders, async (session) => {
        await arrive(session, user);
        await songCard(session, title);
        expect(await textOf(session, '.app-container')).not.toContain(DATABASE_REBUILT);
      });
    } finally {
      folders.remove();
    }
  }, 240_000);

  test('the current-line bar sits on the caret line, also on an empty last line', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    try {
      await withHost(folders, async (session) => {
        await arrive(session, user);
        // Stored lyrics end with a line break, so the text ends on an empty line.
        await createSong(session, 'Lines', 'first line');
        const area = await session.waitForElement('.lyrics-textarea');
        // Control+End, then the null key releases Control.
        await session.sendKeys(area, '\uE009\uE010\uE000');
        const geometry = z.object({
          atEnd: z.boolean(),
          emptyLastLine: z.boolean(),
          barTop: z.number(),
          lineTop: z.number(),
          barHeight: z.number(),
          lineHeight: z.number(),
        });
        const measure = async () =>
          geometry.parse(
            await session.executeAsync(
              `const done = arguments[arguments.length - 1];
               requestAnimationFrame(() => requestAnimationFrame(() => {
                 const area = document.querySelector('.lyrics-textarea');
                 const bar = document.querySelector('.current-line-highlight');
                 const style = getComputedStyle(area);
                 const lineHeight = parseFloat(style.lineHeight);
                 const line = area.value.slice(0, area.selectionStart).split('\\n').length - 1;
                 done({
                   atEnd: area.selectionStart === area.value.length,
                   emptyLastLine: area.value.endsWith('\\n'),
                   barTop: bar ? bar.getBoundingClientRect().top - area.getBoundingClientRect().top : -1,
                   lineTop: parseFloat(style.paddingTop) + line * lineHeight - area.scrollTop,
                   barHeight: bar ? bar.getBoundingClientRect().height : -1,
                   lineHeight,
                 });
               }));`,
            ),
          );
        const onLine = (g: z.infer<typeof geometry>) =>
          g.atEnd &&
          g.emptyLastLine &&
          Math.abs(g.barTop - g.lineTop) < 1 &&
          Math.abs(g.barHeight - g.lineHeight) < 1;
        // The bar is drawn after the frame, once the page is idle: poll until it has moved.
        const g = await waitFor('the bar on the empty last line', async () => {
          const now = await measure();
          return onLine(now) ? now : undefined;
        }).catch(async (error: unknown) => {
          throw new Error(`${String(error)}: ${JSON.stringify(await measure())}`);
        });
        expect(onLine(g)).toBe(true);
        await session.screenshot(join(screenshotDir, 'current-line-empty-last-line.png'));
      });
    } finally {
      folders.remove();
    }
  }, 180_000);

  test("Dictate in a saved song with no model installed shows the host's message naming the models folder", async () => {
    const user = await service.createUser();
    const folders = appFolders();
    const models = installModels(folders);
    try {
      await withHost(folders, async (session) => {
        await arrive(session, user);
        await createSong(session, 'Quiet Room', 'Nothing to hear yet');
        await waitForSaved(session);
        await session.click(await session.findElement('button.dictate-button'));
        const error = await waitFor(
          'the transcription error line',
          async () => (await textOf(session, '.editor-transcription-error')) ?? undefined,
          60_000,
        );
        expect(error).toBe(
          `No whisper models found in ${models}. Please download a model via Settings → Recording & Audio.`,
        );
        expect(await dictateButton(session)).toEqual({ label: 'Dictate', recording: false });
        await session.screenshot(join(screenshotDir, 'dictate-without-models.png'));
      });
    } finally {
      folders.remove();
    }
  }, 180_000);

  test('with the test models and speech from a file, Dictate records with diagnostics until Stop and leaves the song as it was', async () => {
    const { tinyModel, sileroModel, speech } = dictationFixtures.paths;
    const user = await service.createUser();
    // Diagnostics on as set on another device: the first sign-in takes the account's stored settings.
    const settings = { ...defaultPreferences(), advanced: { showVadDebugOverlay: true } };
    await service.client({ token: user.token }).user.updatePreferences.mutate(settings);
    const folders = appFolders();
    installModels(folders, { 'ggml-tiny.en.bin': tinyModel, 'ggml-silero-v5.1.2.bin': sileroModel });
    const title = 'Open Air';
    const lyrics = 'Words I will not say aloud';
    try {
      await withHost(
        folders,
        async (session) => {
          await arrive(session, user);
          await waitFor('the account settings with diagnostics on', async () => {
            const stored = await session.executeSync('return localStorage.getItem(arguments[0]);', [
              preferencesKey(user.id),
            ]);
            if (typeof stored !== 'string') return undefined;
            const document = storedSettingsSchema.safeParse(JSON.parse(stored));
            return document.success && document.data.advanced.showVadDebugOverlay === true ? true : undefined;
          });
          await createSong(session, title, lyrics);
          await waitForSaved(session);
          const area = await session.findElement('.lyrics-textarea');
          const before = await session.property(area, 'value');

          await session.click(await session.findElement('button.dictate-button'));
          await waitFor(
            'the Stop button',
            async () => ((await dictateButton(session))?.recording === true ? true : undefined),
            60_000,
          );
          expect(await dictateButton(session)).toEqual({ label: 'Stop', recording: true });
          // The host's detector events as the overlay shows them: a speech start and, once the speech
          // pauses or the file has ended, a speech end.
          await session.waitForElement('.vad-overlay', 60_000);
          await session.waitForElement('.vad-overlay-boundary--speech_start', 90_000);
          await session.waitForElement('.vad-overlay-boundary--speech_end', 90_000);
          expect(await textOf(session, '.vad-overlay')).toMatch(/\u25B6.*\u25A0|\u25A0.*\u25B6/);
          await session.screenshot(join(screenshotDir, 'dictating.png'));

          await session.click(await session.findElement('button.dictate-button'));
          await waitFor(
            'the Dictate button',
            async () => ((await dictateButton(session))?.recording === false ? true : undefined),
            60_000,
          );
          expect(await dictateButton(session)).toEqual({ label: 'Dictate', recording: false });
          expect(await session.findElements('.vad-overlay')).toHaveLength(0);
          expect(await session.findElements('.editor-transcription-error')).toHaveLength(0);
          // The test model hears nothing: the song is as it was, and nothing waits to be saved.
          expect(await session.property(area, 'value')).toBe(before);
          expect(await textOf(session, '.save-state')).toBe('Saved');
          expect(
            await session.property(await session.findElement('button[aria-label="Save"]'), 'disabled'),
          ).toBe(true);
        },
        { VERSARI_TEST_AUDIO_FILE: speech },
      );
    } finally {
      folders.remove();
    }
  }, 240_000);

  test('with only the speech model installed, Dictate listens with the Silero model shipped beside the host; a damaged one falls back and the editor says so', async () => {
    const { tinyModel, speech } = dictationFixtures.paths;
    const shipped = join(repoRoot, 'build/packages/desktop/host/resources/models/ggml-silero-v5.1.2.bin');
    const scratch = mkdtempSync(join(tmpdir(), 'versari-resources-'));
    const damaged = join(scratch, 'res');
    mkdirSync(join(damaged, 'models'), { recursive: true });
    writeFileSync(join(damaged, 'models', 'ggml-silero-v5.1.2.bin'), 'not a voice-activity model');
    const user = await service.createUser();
    const status = (session: Session) =>
      session.executeAsync(
        `const done = arguments[0];
         window.__VERSARI_IPC__.invoke('whisper_status', {}).then(done, (e) => done(String(e)));`,
      );
    const dictateUntilStop = async (session: Session) => {
      await session.click(await session.findElement('button.dictate-button'));
      await waitFor(
        'the Stop button',
        async () => ((await dictateButton(session))?.recording === true ? true : undefined),
        60_000,
      );
    };
    const rows = [
      { resources: '', engine: 'silero', log: `VAD engine: Silero (${shipped})` },
      {
        resources: damaged,
        engine: 'energy',
        log: `Silero init failed; falling back to EnergyVad: Failed to load Silero VAD model '${join(damaged, 'models', 'ggml-silero-v5.1.2.bin')}': `,
      },
    ];
    for (const row of rows) {
      const folders = appFolders();
      installModels(folders, { 'ggml-tiny.en.bin': tinyModel });
      // An empty variable counts as none, so the host looks beside itself as in a plain build folder.
      const host = await launchHost({
        display,
        folders,
        serviceUrl: service.url,
        env: { VERSARI_TEST_AUDIO_FILE: speech, VERSARI_RESOURCE_DIR: row.resources },
      });
      try {
        const { session } = host;
        await arrive(session, user);
        await createSong(session, `Detector ${row.engine}`, 'A line to dictate after');
        await waitForSaved(session);
        await dictateUntilStop(session);
        await waitFor('the detector line in the log', async () =>
          host.log().includes(row.log) ? true : undefined,
        );
        const answer = z
          .object({ vadEngine: z.string(), vadFallback: z.string().nullable() })
          .parse(await status(session));
        expect(answer.vadEngine).toBe(row.engine);
        if (row.engine === 'silero') {
          expect(answer.vadFallback).toBeNull();
        } else {
          expect(answer.vadFallback).toMatch(/^Failed to load Silero VAD model '/);
          const notice = await session.waitForElement('.editor-transcription-notice', 30_000);
          expect(await session.property(notice, 'textContent')).toBe(
            'The Silero voice detector could not be loaded, so the simpler detector is used.',
          );
          await session.screenshot(join(screenshotDir, 'dictation-silero-fallback.png'));
        }
        expect(await session.findElements('.editor-transcription-error')).toHaveLength(0);
        await session.click(await session.findElement('button.dictate-button'));
        await waitFor(
          'the Dictate button',
          async () => ((await dictateButton(session))?.recording === false ? true : undefined),
          60_000,
        );
      } finally {
        await host.stop();
        folders.remove();
      }
    }
    rmSync(scratch, { recursive: true, force: true });
  }, 360_000);

  test('closed by the title bar while Dictate listens to speech from a file, the host ends with 0 and logs why', async () => {
    const { tinyModel, sileroModel, speech } = dictationFixtures.paths;
    const user = await service.createUser();
    const folders = appFolders();
    installModels(folders, { 'ggml-tiny.en.bin': tinyModel, 'ggml-silero-v5.1.2.bin': sileroModel });
    const host = await launchHost({
      display,
      folders,
      serviceUrl: service.url,
      env: { VERSARI_TEST_AUDIO_FILE: speech },
    });
    try {
      const { session } = host;
      await arrive(session, user);
      await createSong(session, 'Last Words', 'Said while it listens');
      await waitForSaved(session);
      await session.click(await session.findElement('button.dictate-button'));
      await waitFor(
        'the Stop button',
        async () => ((await dictateButton(session))?.recording === true ? true : undefined),
        60_000,
      );

      const closing = Date.now();
      await session.click(await session.findElement('.titlebar-btn--close'));
      const code = await host.exited(30_000);
      // How long the exit took is for the benchmarks: a busy machine makes any bound here a guess.
      console.info(`the host ended ${Date.now() - closing} ms after the close during dictation`);
      expect(code, host.log()).toBe(0);
      expect(host.log()).toMatch(/\[versari\]\[INFO\] Versari exiting with code 0 \(window closed\)$/m);
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 240_000);

  test('a saved song shows the compact metronome; its sounds decode, it answers without a sound card, and a tempo change is there at the next start', async () => {
    const user = await service.createUser();
    const folders = appFolders();
    const title = 'Steady Hands';
    const summary = () => textOf(hostSession!, '.metronome-summary');
    let hostSession: Session | null = null;
    try {
      await withHost(folders, async (session) => {
        hostSession = session;
        await arrive(session, user);
        // Not for the new song.
        await session.click(await session.waitForElement('.ysp-new-btn'));
        await session.waitForElement('#song-title-input');
        expect(await session.findElements('.metronome-panel')).toHaveLength(0);
        await session.click(await session.findElement('.editor-back'));
        await createSong(session, title, 'Count me in');
        await waitForSaved(session);
        await session.waitForElement('.metronome-panel.compact');

        const decoded = await session.executeAsync(
          `const done = arguments[arguments.length - 1];
           fetch('/sounds/clave.wav')
             .then((r) => r.arrayBuffer())
             .then((bytes) => new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes))
             .then((b) => done({ seconds: b.duration, rate: b.sampleRate, channels: b.numberOfChannels }))
             .catch((e) => done({ error: String(e) }));`,
        );
        expect(decoded).toEqual({ seconds: 0.06, rate: 44100, channels: 1 });

        await session.click(await session.findElement('.metronome-toggle'));
        await session.click(await session.findElement('.metronome-expand-btn'));
        await session.click(await session.waitForElement('.bpm-step-btn[title="Increase BPM (+1)"]'));
        // Start awaits the audio context's resume; with no sound card it must still leave the page working.
        await session.click(await session.findElement('.metronome-play-btn'));
        const audio = await session.executeAsync(
          `const done = arguments[arguments.length - 1];
           const context = new AudioContext();
           const before = context.state;
           const startedAt = context.currentTime;
           context.resume().catch(() => undefined);
           setTimeout(() => {
             const button = document.querySelector('.metronome-play-btn');
             done({
               title: button && button.title,
               context: { before, after: context.state, rate: context.sampleRate, clockRan: context.currentTime - startedAt },
             });
             void context.close();
           }, 1500);`,
        );
        console.log(`metronome in the host without a sound card: ${JSON.stringify(audio)}`);
        await session.screenshot(join(screenshotDir, 'metronome-panel-expanded.png'));
        // Switching off stops whatever runs and hides the play button.
        await session.click(await session.findElement('.metronome-toggle.on'));
        await session.waitForElement('.metronome-toggle.off');
        expect(await session.findElements('.metronome-play-btn')).toHaveLength(0);
        await session.click(await session.findElement('.metronome-toggle.off'));
        await session.click(await session.findElement('.metronome-expand-btn'));
        expect(await summary()).toBe('121 BPM · 4/4 · Click');
        await waitForSaved(session);
      });

      await withHost(folders, async (session) => {
        hostSession = session;
        await arrive(session, user);
        await session.click(await songCard(session, title));
        await session.waitForElement('.metronome-panel.compact');
        await waitFor('the stored tempo', async () =>
          (await summary()) === '121 BPM · 4/4 · Click' ? true : undefined,
        );
      });
    } finally {
      folders.remove();
    }
  }, 240_000);

  test('the editor marks of the account: section colours, C2 and "?" in the gutter, rhyming line ends in one colour', async () => {
    const user = await service.createUser();
    // Set as on another device: the first sign-in takes the account's stored settings.
    const settings = defaultPreferences();
    Object.assign(settings.editor, {
      sectionColorCoding: true,
      rhymeHighlighting: true,
      showLineNumbers: true,
      showStructureLabels: true,
    });
    await service.client({ token: user.token }).user.updatePreferences.mutate(settings);
    const folders = appFolders();
    try {
      await withHost(folders, async (session) => {
        await arrive(session, user);
        await waitFor('the account settings with the marks on', async () => {
          const stored = await session.executeSync('return localStorage.getItem(arguments[0]);', [
            preferencesKey(user.id),
          ]);
          return typeof stored === 'string' && stored.includes('"rhymeHighlighting":true') ? true : undefined;
        });
        const lyrics = ['[Chorus 2]', 'you hold my heart', 'when we are apart', '[Hook]', 'la la la'];
        await createSong(session, 'Marked Lines', lyrics.join(ENTER));
        const marks = z.object({
          chorus: z.number(),
          gutter: z.array(z.string()),
          rhymes: z.array(z.object({ text: z.string(), background: z.string() })),
        });
        const seen = await waitFor(
          'the rhyme marks from the service',
          async () => {
            const now = marks.parse(
              await session.executeSync(`return {
                chorus: document.querySelectorAll('.editor-overlay .section-chorus').length,
                gutter: [...document.querySelectorAll('.gutter-row')].map((row) => row.textContent),
                rhymes: [...document.querySelectorAll('.editor-overlay .rhyme-hl')].map((span) => ({
                  text: span.textContent,
                  background: span.style.background,
                })),
              };`),
            );
            return now.rhymes.length === 2 ? now : undefined;
          },
          60_000,
        );
        expect(seen.chorus).toBeGreaterThan(0);
        // Saving added the final line break: six lines.
        expect(seen.gutter).toEqual(['C2', '2', '3', '?', '5', '6']);
        expect(seen.rhymes.map((r) => r.text)).toEqual(['heart', 'apart']);
        expect(seen.rhymes[0]!.background).toBe(seen.rhymes[1]!.background);
        // Drawn before the picture is taken.
        await session.executeAsync(
          'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));',
        );
        await session.screenshot(join(screenshotDir, 'editor-marks.png'));
      });
    } finally {
      folders.remove();
    }
  }, 180_000);
});
