// The settings dialog in the real host: export through the GTK save dialog, a broken import answered in the page,
// and a screenshot of the dialog for people to look at.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { preferencesKey } from '@versari/core/storage/accountScope.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';
import { waitFor, type Session } from './webdriver';

const run = promisify(execFile);

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host settings tests: ${missing}.`);

let display: Display;
let service: TestService;

async function signIn(session: Session, user: TestUser) {
  await session.sendKeys(await session.waitForElement('input[name="email"]', 60_000), user.email);
  await session.sendKeys(await session.findElement('input[name="password"]'), user.password);
  await session.click(await session.findElement('button.login-submit'));
  await session.waitForElement('.ysp-new-btn', 60_000);
}

/** Clicks the first element matching `css` whose text holds `text`. */
async function clickText(session: Session, css: string, text: string) {
  const found = await waitFor(`"${text}" in ${css}`, async () => {
    for (const element of await session.findElements(css)) {
      const content = await session.executeSync('return arguments[0].textContent;', [element]);
      if (typeof content === 'string' && content.includes(text)) return element;
    }
    return undefined;
  });
  await session.click(found);
}

const messageText = (session: Session) =>
  session.executeSync(
    "const b = document.querySelector('[role=\"alertdialog\"] .confirm-dialog-body'); return b ? b.textContent : null;",
  );

/** The X window of the GTK save dialog, once it is shown. */
async function saveDialogWindow(): Promise<string> {
  const { stdout } = await run(
    'timeout',
    ['60', 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Save$'],
    { env: { ...process.env, DISPLAY: display.name } },
  );
  return stdout.trim().split('\n')[0]!;
}

async function xdotool(...args: string[]) {
  await run('xdotool', args, { env: { ...process.env, DISPLAY: display.name } });
}

describe.skipIf(missing !== null)('the settings dialog in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('export through the GTK save dialog writes the export; a broken import is answered in the page', async () => {
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-settings-'));
    const user = await service.createUser();
    const host = await launchHost({
      display,
      folders,
      serviceUrl: service.url,
      env: { GTK_USE_PORTAL: '0' },
    });
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.nav-item', 'Settings');
      await session.waitForElement('.settings-modal');
      await session.screenshot(join(screenshotDir, 'settings-general.png'));

      // A change first, so the export is not the defaults.
      await clickText(session, '.settings-nav-item', 'Skins');
      await session.executeSync(
        "const row = [...document.querySelectorAll('.setting-row')].find((r) => r.textContent.startsWith('Colour Mode'));" +
          "const select = row.querySelector('select'); select.value = 'light';" +
          "select.dispatchEvent(new Event('change', { bubbles: true }));",
      );
      await session.screenshot(join(screenshotDir, 'settings-skins-light.png'));

      const target = join(files, 'exported.json');
      await clickText(session, '.settings-footer-btn', 'Export');
      const dialog = await saveDialogWindow();
      await xdotool('windowfocus', '--sync', dialog);
      await xdotool('key', '--window', dialog, 'ctrl+a');
      await xdotool('type', '--window', dialog, '--delay', '20', target);
      await xdotool('key', '--window', dialog, 'Return');
      await waitFor('the exported file', async () => (existsSync(target) ? true : undefined), 60_000);
      const stored = await session.executeSync('return localStorage.getItem(arguments[0]);', [
        preferencesKey(user.id),
      ]);
      const written = await waitFor('the whole export', async () => {
        const text = readFileSync(target, 'utf8');
        return text.endsWith('}') ? text : undefined;
      });
      expect(written).toBe(JSON.stringify(JSON.parse(String(stored)), null, 2));
      expect(JSON.parse(written).appearance.theme).toBe('light');
      expect(await messageText(session)).toBeNull();

      const broken = join(files, 'broken.json');
      writeFileSync(broken, '{');
      await session.sendKeys(await session.findElement('.settings-import-input'), broken);
      const shown = await waitFor('the import failure', async () => {
        const text = await messageText(session);
        return typeof text === 'string' ? text : undefined;
      });
      expect(shown).toMatch(/^Import failed: .+/);
      await session.screenshot(join(screenshotDir, 'settings-import-failed.png'));
      expect(
        await session.executeSync('return localStorage.getItem(arguments[0]);', [preferencesKey(user.id)]),
      ).toBe(stored);
      await clickText(session, '.confirm-dialog-btn', 'OK');
      await clickText(session, '.settings-close', '');
      await session.click(await session.findElement('.titlebar-btn--close'));
      expect(await host.exited(30_000), host.log()).toBe(0);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'settings-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  });
});
