// The Recording & Audio, Sync & Backup and Account pages in the real host: WebKit's generated microphones by
// name, the host's processor report, a provider connected through its sign-in pop-up (which has no capture), a
// backup folder made and chosen there and a song's backup on save listed in it, the data export saved through
// the GTK dialog, and the two ways out of an account (Log Out, and deleting it) with what they leave on this
// computer.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  saveInDialog,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';
import { clickText, signIn, withText } from './page-actions';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host account page tests: ${missing}.`);

let display: Display;
let service: TestService;

const rowText = (session: Session, label: string, css: string) =>
  session.executeSync(
    `const row = [...document.querySelectorAll('.setting-row')].find(
       (r) => r.querySelector('.setting-row-label')?.textContent === arguments[0]);
     const e = row && row.querySelector(arguments[1]); return e ? e.textContent : null;`,
    [label, css],
  );

const microphoneOptions = (session: Session) =>
  session.executeSync(
    `const row = [...document.querySelectorAll('.setting-row')].find(
       (r) => r.querySelector('.setting-row-label')?.textContent === 'Microphone');
     return row ? [...row.querySelectorAll('option')].map((o) => o.textContent) : null;`,
  ) as Promise<string[] | null>;

/**
 * What a microphone request of this page comes to: "granted" (its tracks stopped at once), the refusal's name, or
 * "no capture" where the page has no media devices to ask.
 */
const MICROPHONE_REQUEST = `
const done = arguments[arguments.length - 1];
if (!navigator.mediaDevices) done('no capture');
else navigator.mediaDevices.getUserMedia({ audio: true }).then(
  (stream) => { stream.getTracks().forEach((t) => t.stop()); done('granted'); },
  (error) => done(error.name));`;

/** Local-storage keys and IndexedDB databases that name the account. */
const LEFT_OF_ACCOUNT = `
const done = arguments[arguments.length - 1];
const id = arguments[0];
(async () => {
  const keys = [...Object.keys(localStorage), ...Object.keys(sessionStorage)].filter((k) => k.includes(id));
  const databases = (await indexedDB.databases()).map((d) => d.name).filter((n) => n.includes(id));
  done({ keys, databases });
})().catch((error) => done({ error: String(error) }));`;

async function openSettings(session: Session, category: string) {
  await clickText(session, '.nav-item', 'Settings');
  await session.waitForElement('.settings-modal', 60_000);
  await clickText(session, '.settings-nav-item', category);
}

async function setSelect(session: Session, label: string, value: string) {
  await session.executeSync(
    `const row = [...document.querySelectorAll('.setting-row')].find(
       (r) => r.querySelector('.setting-row-label')?.textContent === arguments[0]);
     const select = row.querySelector('select'); select.value = arguments[1];
     select.dispatchEvent(new Event('change', { bubbles: true }));`,
    [label, value],
  );
}

async function typeInto(session: Session, label: string, text: string) {
  await session.sendKeys(await session.findElement(`input[aria-label="${label}"]`), text);
}

describe.skipIf(missing !== null)('the recording, backup and account pages in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService({ providerStandIns: true });
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test("Recording & Audio names the generated microphones and reports the processor; Dropbox connects through its sign-in pop-up, which cannot capture, a folder made there is chosen, and a saved song's backup lands in it", async () => {
    const folders = appFolders();
    const user = await service.createUser();
    const at = (part: string) => `${service.url}/providers/dropbox/${part}`;
    const host = await launchHost({
      display,
      folders,
      serviceUrl: service.url,
      env: {
        VERSARI_DROPBOX_CLIENT_ID: 'host-test',
        VERSARI_DROPBOX_AUTH_URL: at('www'),
        VERSARI_DROPBOX_TOKEN_URL: at('api'),
        VERSARI_DROPBOX_API_URL: at('api'),
      },
    });
    try {
      const { session } = host;
      await signIn(session, user);
      await openSettings(session, 'Recording & Audio');
      const options = await waitFor(
        'the named microphones',
        async () => {
          const found = await microphoneOptions(session);
          return found && found.length > 1 && !found.some((o) => /^Microphone \d/.test(o)) ? found : undefined;
        },
        60_000,
      );
      console.info(`Recording & Audio lists: ${JSON.stringify(options)}`);
      expect(options[0]).toBe('System Default');
      expect(options[1]).toMatch(/ \(default\)$/);
      const label = await waitFor('the processor report', async () => {
        const text = await session.executeSync(
          "const e = document.querySelector('.settings-hardware-row .settings-row-label'); return e ? e.textContent : null;",
        );
        return typeof text === 'string' ? text : undefined;
      });
      expect(label).toBe('CPU Only');
      expect(
        await session.executeSync("return document.querySelector('.settings-hardware-row .settings-row-desc').textContent;"),
      ).toBe(`${availableParallelism()} CPU cores available. No GPU acceleration detected. Transcription runs on CPU.`);
      await session.screenshot(join(screenshotDir, 'settings-recording.png'));
      await session.executeSync(
        "document.querySelector('.settings-advanced-tuning').open = true; document.querySelector('.settings-hardware-row').scrollIntoView();",
      );
      await session.screenshot(join(screenshotDir, 'settings-recording-hardware.png'));

      // Dropbox's sign-in opens in a pop-up of its own, without the bridge or capture; "Allow" there connects
      // the account and the pop-up closes itself. Under the driver WebKit lets the driver's session answer
      // capture in place of the window (it grants), so what refuses here is the pop-up having no media devices
      // at all; the window's own answers are in the framework's window tests.
      expect(await session.executeAsync(MICROPHONE_REQUEST)).toBe('granted');
      await service.registerProviderClient('dropbox', 'host-test', 'versari://localhost/oauth-callback.html');
      const main = await session.windowHandle();
      await clickText(session, '.settings-nav-item', 'Sync & Backup');
      await setSelect(session, 'Backup Provider', 'dropbox');
      const popup = await waitFor(
        'the sign-in pop-up',
        async () => (await session.windowHandles()).find((handle) => handle !== main),
        60_000,
      );
      await session.switchToWindow(popup);
      const allow = await session.waitForElement('button[value="allow"]', 60_000);
      expect(await session.executeSync('return typeof window.__VERSARI_IPC__;')).toBe('undefined');
      expect(await session.executeAsync(MICROPHONE_REQUEST)).toBe('no capture');
      // The drive there is the Versari account's that signs in on the page.
      await session.sendKeys(await session.findElement('input[name="email"]'), user.email);
      await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
      await session.screenshot(join(screenshotDir, 'provider-sign-in.png'));
      await session.click(allow);
      await session.switchToWindow(main);
      await waitFor(
        'the connected account',
        async () => {
          const text = await rowText(session, 'Connection', '.cloud-auth-badge.connected');
          return typeof text === 'string' && text.includes('Connected') ? text : undefined;
        },
        60_000,
      );
      await waitFor(
        'the pop-up to close',
        async () => ((await session.windowHandles()).length === 1 ? true : undefined),
        60_000,
      );

      // A folder made in the provider's root, opened and chosen: the Backup Folder row shows it.
      await session.click(await session.findElement('.folder-picker-trigger'));
      await withText(session, '.folder-picker-empty', 'No folders found');
      await clickText(session, '.folder-picker-new', 'New Folder');
      await session.sendKeys(await session.waitForElement('.folder-picker-new-folder-input', 60_000), 'Versari Backups');
      await clickText(session, '.folder-picker-new-folder button', 'Create');
      await session.click(await withText(session, '.folder-picker-item', 'Versari Backups'));
      await clickText(session, '.folder-picker-select', 'Select "Versari Backups"');
      await withText(session, '.folder-picker-value', 'Versari Backups');
      await session.screenshot(join(screenshotDir, 'settings-sync.png'));

      // Backups on every save go there through the window's connection: a saved song's file appears in the
      // folder, and the picker lists it below the folders.
      await setSelect(session, 'Backup Frequency', 'on-save');
      await session.click(await session.findElement('.settings-close'));
      await session.click(await session.waitForElement('.ysp-new-btn', 60_000));
      const title = await session.waitForElement('#song-title-input', 60_000);
      await session.executeSync('arguments[0].select();', [title]);
      await session.sendKeys(title, 'Cloud Copy');
      await session.sendKeys(await session.findElement('.lyrics-textarea'), 'first line\n');
      await session.click(await session.findElement('button[aria-label="Create"]'));
      const save = await session.waitForElement('button[aria-label="Save"]', 60_000);
      await session.sendKeys(await session.findElement('.lyrics-textarea'), 'and the next');
      await session.click(save);
      const token = await session.executeSync(
        `const key = Object.keys(localStorage).find((k) => k.startsWith('vr_oauth_dropbox:'));
         return key ? JSON.parse(localStorage.getItem(key)).accessToken : null;`,
      );
      expect(typeof token).toBe('string');
      const backups = await waitFor(
        'the backup in Dropbox',
        async () => {
          const answer = await fetch(at('api/2/files/list_folder'), {
            method: 'POST',
            headers: { authorization: `Bearer ${String(token)}`, 'content-type': 'application/json' },
            body: JSON.stringify({ path: '/Versari Backups' }),
          });
          const listed = (await answer.json()) as { entries: { '.tag': string; name: string }[] };
          const files = listed.entries.filter((entry) => entry['.tag'] === 'file').map((entry) => entry.name);
          return files.length > 0 ? files : undefined;
        },
        60_000,
      );
      expect(backups).toEqual([expect.stringMatching(/^Cloud Copy \[.+\] .+\.vrsi$/)]);
      await openSettings(session, 'Sync & Backup');
      await session.click(await session.findElement('.folder-picker-trigger'));
      const listed = await withText(session, '.folder-picker-file', backups![0]!);
      await session.executeSync("arguments[0].scrollIntoView({ block: 'center' });", [listed]);
      // The dialog fades in: the picture waits for it to stand still.
      await waitFor('the dialog to stand still', async () =>
        (await session.executeSync(
          "return document.getAnimations().every((a) => a.playState !== 'running');",
        )) === true
          ? true
          : undefined,
      );
      await session.screenshot(join(screenshotDir, 'settings-sync-backups.png'));
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'recording-page-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 180_000);

  test('Export saves the songs; Log Out and back shows them; deleting the account signs out for good and leaves nothing of it here', async () => {
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-account-'));
    const user: TestUser = await service.createUser();
    const other = await service.createUser();
    await service.client({ token: user.token }).song.create.mutate({ id: 'song_host_mine', title: 'Harbour Lights', lyrics: 'la' });
    await service.client({ token: other.token }).song.create.mutate({ id: 'song_host_other', title: 'Not Mine', lyrics: '' });
    const host = await launchHost({ display, folders, serviceUrl: service.url, env: { GTK_USE_PORTAL: '0' } });
    try {
      const { session } = host;
      await signIn(session, user);
      await withText(session, '.song-pill-title', 'Harbour Lights');

      await openSettings(session, 'Account');
      const target = join(files, 'exported.json');
      await session.click(await session.waitForElement('.account-export-btn', 60_000));
      await saveInDialog(display, target);
      await waitFor('the exported file', async () => (existsSync(target) ? true : undefined), 60_000);
      const exported = await waitFor('the whole export', async () => {
        try {
          return JSON.parse(readFileSync(target, 'utf8')) as { songs: { title: string }[] };
        } catch {
          return undefined;
        }
      });
      expect(exported.songs.map((song) => song.title)).toEqual(['Harbour Lights']);

      await clickText(session, '.settings-nav-item', 'General');
      await clickText(session, '.settings-footer-btn', 'Log Out');
      await session.waitForElement('input[name="email"]', 60_000);
      await signIn(session, user);
      await withText(session, '.song-pill-title', 'Harbour Lights');

      await openSettings(session, 'Account');
      await clickText(session, 'button', 'Delete Account');
      await typeInto(session, 'Password', 'not the password');
      await typeInto(session, 'Type DELETE to confirm', 'DELETE');
      await clickText(session, 'button', 'Delete My Account');
      const refused = await waitFor('the refusal', async () => {
        const text = await session.executeSync(
          "const e = document.querySelector('.account-delete-form [role=\"alert\"]'); return e ? e.textContent : null;",
        );
        return typeof text === 'string' ? text : undefined;
      });
      expect(refused).toBe('Incorrect password.');
      await session.clear(await session.findElement('input[aria-label="Password"]'));
      await typeInto(session, 'Password', user.password);
      await clickText(session, 'button', 'Delete My Account');
      await session.waitForElement('input[name="email"]', 60_000);

      const left = await waitFor('the wipe', async () => {
        const found = (await session.executeAsync(LEFT_OF_ACCOUNT, [user.id])) as {
          keys: string[];
          databases: string[];
        };
        return found.keys.length === 0 && found.databases.length === 0 ? found : undefined;
      });
      expect(left).toEqual({ keys: [], databases: [] });

      await session.sendKeys(await session.findElement('input[name="email"]'), user.email);
      await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
      await session.click(await session.findElement('button.login-submit'));
      const loginError = await waitFor('the sign-in refusal', async () => {
        const text = await session.executeSync(
          "const e = document.querySelector('.login-error'); return e ? e.textContent : null;",
        );
        return typeof text === 'string' ? text : undefined;
      });
      expect(loginError).toBe('Incorrect email or password.');
      expect(
        (await service.client({ token: other.token }).song.list.query()).map((song) => song.title),
      ).toEqual(['Not Mine']);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'account-page-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  }, 180_000);
});
