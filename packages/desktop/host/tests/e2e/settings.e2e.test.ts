// The settings dialog in the real host: export through the GTK save dialog, a broken import answered in the page,
// and a screenshot of the dialog for people to look at.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { preferencesKey } from '@versari/core/storage/accountScope.ts';
import { describe, expect, test } from 'vitest';

import { appFolders, hostBinary, repoRoot, saveInDialog, screenshotDir, whyHostTestsCannotRun } from './host';
import { clickText, signIn } from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor, type Session } from './webdriver';

const run = promisify(execFile);

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host settings tests: ${missing}.`);

const messageText = (session: Session) =>
  session.executeSync(
    'const b = document.querySelector(\'[role="alertdialog"] .confirm-dialog-body\'); return b ? b.textContent : null;',
  );

describe.skipIf(missing !== null)('the settings dialog in the real host', () => {
  const bed = hostTestBed();

  test('export through the GTK save dialog, a broken import answered in the page, the export imported back, Log Out', async () => {
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-settings-'));
    const user = await bed.service.createUser();
    const host = await bed.launch(folders, { env: { GTK_USE_PORTAL: '0' } });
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
      await saveInDialog(bed.display, target);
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

      // The exported file back, over a change made since: the document is the exported one again.
      await session.executeSync(
        "const row = [...document.querySelectorAll('.setting-row')].find((r) => r.textContent.startsWith('Colour Mode'));" +
          "const select = row.querySelector('select'); select.value = 'dark';" +
          "select.dispatchEvent(new Event('change', { bubbles: true }));",
      );
      await session.sendKeys(await session.findElement('.settings-import-input'), target);
      await waitFor('the imported document', async () => {
        const now = await session.executeSync('return localStorage.getItem(arguments[0]);', [
          preferencesKey(user.id),
        ]);
        return now === stored ? true : undefined;
      });
      expect(await messageText(session)).toBeNull();

      // A file whose brightness is 0 would black out the whole window: that value takes its default, the rest
      // of the file is imported and the window stays readable.
      const blackout = join(files, 'brightness-0.json');
      const hostile = JSON.parse(written);
      hostile.appearance.uiBrightness = 0;
      hostile.appearance.theme = 'dark';
      writeFileSync(blackout, JSON.stringify(hostile));
      await session.sendKeys(await session.findElement('.settings-import-input'), blackout);
      const imported = await waitFor('the file with brightness 0 imported', async () => {
        const now = JSON.parse(
          String(
            await session.executeSync('return localStorage.getItem(arguments[0]);', [
              preferencesKey(user.id),
            ]),
          ),
        );
        return now.appearance.theme === 'dark' ? now : undefined;
      });
      expect(imported.appearance.uiBrightness).toBe(defaultPreferences().appearance.uiBrightness);
      expect(
        await session.executeSync(
          "return getComputedStyle(document.querySelector('.app-container')).filter;",
        ),
      ).not.toMatch(/brightness\(0\)/);
      await session.screenshot(join(screenshotDir, 'settings-import-brightness-0.png'));

      await clickText(session, '.settings-footer-btn', 'Log Out');
      await session.waitForElement('input[name="email"]', 60_000);
      // The sign-in screen has no title bar: the session's end closes the window.
      await session.delete();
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

  test("the import opens the web view's own chooser, modal to the main window", async () => {
    const folders = appFolders();
    const user = await bed.service.createUser();
    const first = await bed.launch(folders);
    try {
      await signIn(first.session, user);
      await first.session.click(await first.session.findElement('.titlebar-btn--close'));
      expect(await first.exited(30_000), first.log()).toBe(0);
    } finally {
      await first.stop();
    }
    // Without the driver, which answers the page's file requests itself; the kept session opens the songs home.
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      ...folders.env,
      DISPLAY: bed.display.name,
      GDK_BACKEND: 'x11',
      GTK_USE_PORTAL: '0',
      VERSARI_SERVICE_URL: bed.service.url,
    };
    delete env.WAYLAND_DISPLAY;
    const host = spawn(hostBinary, [], { env, stdio: 'ignore' });
    const ended = new Promise<void>((resolve) => host.once('exit', () => resolve()));
    try {
      const x = (...args: string[]) => run('xdotool', args, { env });
      const search = async (seconds: number, name: string) => {
        const args = [
          String(seconds),
          'xdotool',
          'search',
          '--sync',
          '--all',
          '--onlyvisible',
          '--pid',
          String(host.pid),
        ];
        const { stdout } = await run('timeout', [...args, '--name', name], { env });
        return stdout.trim().split('\n');
      };
      const [main] = await search(60, '^Versari$');
      if (main === undefined) throw new Error('no main window');
      // The sidebar's Settings entry, then the dialog's Import, in the window's own coordinates; until the page
      // is ready a click finds nothing, and the next try starts from a closed dialog.
      const chooser = await waitFor(
        'the file chooser',
        async () => {
          await x('mousemove', '--window', main, '80', '770', 'click', '1');
          await x('mousemove', '--window', main, '968', '715', 'click', '1');
          const found = await search(5, '^Select File$').catch(() => undefined);
          if (found === undefined) await x('key', '--window', main, 'Escape');
          return found;
        },
        90_000,
      );
      // GTK may keep more than one window of that name; the dialog is the one it maps for the user.
      const shown: string[] = [];
      for (const id of chooser) {
        const { stdout } = await run('xprop', ['-id', id, 'WM_TRANSIENT_FOR', '_NET_WM_STATE'], { env });
        shown.push(stdout);
      }
      expect(shown).toContainEqual(
        expect.stringMatching(
          new RegExp(
            `WM_TRANSIENT_FOR\\(WINDOW\\): window id # 0x${Number(main).toString(16)}\\b[\\s\\S]*_NET_WM_STATE_MODAL`,
          ),
        ),
      );
      await run('import', ['-window', 'root', join(screenshotDir, 'settings-import-chooser.png')], { env });
    } finally {
      host.kill('SIGTERM');
      await ended;
      folders.remove();
    }
  });
});

describe.skipIf(missing !== null)('the Legal and Licenses pages in the real host', () => {
  // The list the build wrote for what ships, as the service serves it.
  const bed = hostTestBed({ licensesPath: join(repoRoot, 'build/licenses.json') });

  test('the Legal page shows its documents and the Licenses page the shipped list, one row open', async () => {
    const folders = appFolders();
    const user = await bed.service.createUser();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.nav-item', 'Settings');
      await session.waitForElement('.settings-modal');

      await clickText(session, '.settings-nav-item', 'Legal');
      await session.waitForElement('.legal-document');
      await session.screenshot(join(screenshotDir, 'host-legal-page.png'));

      await clickText(session, '.settings-nav-item', 'Licenses');
      await clickText(session, '.licenses-row-toggle', 'whisper.cpp');
      const text = await waitFor('the open licence text', async () => {
        const shown = await session.executeSync(
          "const t = document.querySelector('.licenses-row--open .licenses-text'); return t ? t.textContent : null;",
        );
        return typeof shown === 'string' && shown.length > 0 ? shown : undefined;
      });
      expect(text).toMatch(/MIT License/i);
      const names = await session.executeSync(
        "return [...document.querySelectorAll('.licenses-row-name')].map((n) => n.textContent);",
      );
      expect(names).toEqual(expect.arrayContaining(['whisper.cpp', 'react']));
      expect(
        await session.executeSync("return document.querySelectorAll('.licenses-row--open').length;"),
      ).toBe(1);
      await session.screenshot(join(screenshotDir, 'host-licenses-page.png'));

      await session.click(await session.findElement('.settings-close'));
      await waitFor('the dialog closed', async () =>
        (await session.findElements('.settings-modal')).length === 0 ? true : undefined,
      );
      await session.click(await session.findElement('.titlebar-btn--close'));
      expect(await host.exited(30_000), host.log()).toBe(0);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'licenses-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  });
});
