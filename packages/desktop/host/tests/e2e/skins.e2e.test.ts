// Skins in the real host, in WebKitGTK itself: the songs home and the settings dialog in two skins applied
// through the Skins page, kept as screenshots and checked by their pixels; a skin saved, exported through the
// GTK save dialog, deleted and imported again; the computed styles of the switch rules; and what this engine
// supports of the sheet's newer properties.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { adjustLightness, hexToRgb } from '@versari/core/shell/theme/colour.ts';
import { PNG } from 'pngjs';
import { describe, expect, test } from 'vitest';

import { appFolders, saveInDialog, screenshotDir, whyHostTestsCannotRun } from './host';
import { clickText, signIn, withText } from './page-actions';
import { hostTestBed } from './test-bed';
import { waitFor, type Session } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host skins tests: ${missing}.`);

const style = (session: Session, selector: string, property: string) =>
  session.executeSync(
    'const e = document.querySelector(arguments[0]); return e ? getComputedStyle(e).getPropertyValue(arguments[1]) : null;',
    [selector, property],
  );

/**
 * A point inside `selector`, `dx`/`dy` from its bottom-left corner, in window pixels, measured once the entrance
 * animations have ended (a dialog still sliding in is not where it stays).
 */
async function pointIn(session: Session, selector: string, dx: number, dy: number) {
  const point = await session.executeAsync(
    'const [selector, dx, dy, done] = arguments;' +
      'const finite = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);' +
      'Promise.all(finite.map((a) => a.finished.catch(() => undefined))).then(() => {' +
      '  const r = document.querySelector(selector).getBoundingClientRect();' +
      '  done([Math.round(r.left + dx), Math.round(r.bottom - dy)]);' +
      '});',
    [selector, dx, dy],
  );
  return point as [number, number];
}

/** Saves the window's picture and answers the colour at the point. */
async function shotAndSample(session: Session, file: string, [x, y]: [number, number]) {
  const path = join(screenshotDir, file);
  await session.screenshot(path);
  const image = PNG.sync.read(readFileSync(path));
  const at = (image.width * y + x) * 4;
  return [image.data[at], image.data[at + 1], image.data[at + 2]];
}

const choose = (session: Session, label: string, value: string) =>
  session.executeSync(
    "const row = [...document.querySelectorAll('.setting-row')].find((r) => r.querySelector('.setting-row-label')?.textContent === arguments[0]);" +
      "const select = row.querySelector('select'); select.value = arguments[1];" +
      "select.dispatchEvent(new Event('change', { bubbles: true }));",
    [label, value],
  );

async function applySkin(session: Session, name: string) {
  await clickText(session, '.skins-list-item', name);
  await session.click(await withText(session, '.skins-detail-actions button', 'Apply'));
  await withText(session, '.skins-list-item-active .skins-list-item-name', name);
}

describe.skipIf(missing !== null)('skins in the real host', () => {
  const bed = hostTestBed();

  test('the songs home and the settings dialog in Vibe Coding and in Formal, by their pixels', async () => {
    const folders = appFolders();
    const user = await bed.service.createUser();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await session.waitForElement('input[name="email"]', 60_000);
      // Nothing set yet: the page's own fallbacks.
      expect(await style(session, 'body', 'background-color')).toBe('rgb(10, 14, 39)');
      await signIn(session, user);

      // The two skins' colours as they ship.
      const looks = [
        {
          id: 'vibe-coding',
          name: 'Vibe Coding',
          file: 'vibe-coding',
          theme: 'dark',
          background: '#0A0E27',
        },
        {
          id: 'formal',
          name: 'Formal',
          file: 'formal',
          theme: 'light',
          background: '#FAF9F6',
        },
      ] as const;
      for (const look of looks) {
        // The dialog's surface: the dark base palette's, or a custom light background darkened by 3 points.
        const surface1 = look.theme === 'dark' ? '#1a1d38' : adjustLightness(look.background, -3);
        await clickText(session, '.nav-item', 'Settings');
        await session.waitForElement('.settings-modal');
        await clickText(session, '.settings-nav-item', 'Skins');
        await session.waitForElement('.skins-page');
        if (look.id !== 'vibe-coding') await applySkin(session, look.name);
        // Past the buttons' fades.
        await waitFor('the settled colours', async () =>
          (await style(session, '.settings-modal', 'background-color')) ===
          `rgb(${hexToRgb(surface1).join(', ')})`
            ? true
            : undefined,
        );
        const inDialog = await pointIn(session, '.settings-modal', 24, 3);
        expect(await shotAndSample(session, `skins-settings-${look.file}.png`, inDialog)).toEqual(
          hexToRgb(surface1),
        );

        await session.click(await session.findElement('.settings-close'));
        await waitFor('the closed dialog', async () =>
          (await session.findElements('.settings-modal')).length === 0 ? true : undefined,
        );
        const inHome = await pointIn(session, '.main-content', 40, 40);
        expect(await shotAndSample(session, `skins-home-${look.file}.png`, inHome)).toEqual(
          hexToRgb(look.background),
        );
        expect(await session.executeSync('return document.documentElement.dataset.theme;')).toBe(look.theme);
      }
      expect(await style(session, 'body', 'background-color')).toBe('rgb(255, 255, 255)');
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'skins-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  });

  test('Synthwave saved as "Mine", exported to Mine.skn, deleted and imported back as a new custom skin', async () => {
    const folders = appFolders();
    const files = mkdtempSync(join(tmpdir(), 'versari-skins-'));
    const user = await bed.service.createUser();
    const host = await bed.launch(folders, { env: { GTK_USE_PORTAL: '0' } });
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.nav-item', 'Settings');
      await clickText(session, '.settings-nav-item', 'Skins');
      await applySkin(session, 'Synthwave');
      await session.click(await withText(session, '.skins-list-btn', 'New Skin'));
      await session.sendKeys(await session.waitForElement('.skins-new-skin-field'), 'Mine\uE007');
      await withText(session, '.skins-detail-name', 'Mine');

      const target = join(files, 'Mine.skn');
      await session.click(await withText(session, '.skins-detail-actions button', 'Export'));
      await saveInDialog(bed.display, target);
      const written = await waitFor(
        'the exported skin',
        async () => {
          if (!existsSync(target)) return undefined;
          const text = readFileSync(target, 'utf8');
          return text.endsWith('}') ? text : undefined;
        },
        60_000,
      );
      const exported = JSON.parse(written) as { name: string; id: string; values: unknown };
      expect(exported).toMatchObject({
        name: 'Mine',
        builtIn: false,
        values: { accentColor: '#00E5FF', backgroundVariant: 'gradient', gradientAngle: 160 },
      });

      await session.click(await withText(session, '.skins-detail-actions button', 'Delete'));
      await withText(session, '.skins-detail-name', 'Vibe Coding');
      expect(
        await session.executeSync(
          "return [...document.querySelectorAll('.skins-list-item-name')].map((n) => n.textContent).includes('Mine');",
        ),
      ).toBe(false);

      await session.sendKeys(await session.findElement('.skins-import-input'), target);
      await withText(session, '.skins-detail-name', 'Mine');
      const stored = await session.executeSync(
        "return [...document.querySelectorAll('.skins-list-section')].at(-1).textContent;",
      );
      expect(stored).toContain('Mine');
      // The active look is still the one applied.
      expect(await style(session, '.main-content', 'background-image')).toContain('linear-gradient');

      // A hostile file is refused in the page's own dialog.
      const broken = join(files, 'broken.skn');
      writeFileSync(broken, '{');
      await session.sendKeys(await session.findElement('.skins-import-input'), broken);
      await withText(session, '[role="alertdialog"] .confirm-dialog-body', 'Not a valid skin file.');
      await session.screenshot(join(screenshotDir, 'skins-import-refused.png'));
    } catch (error) {
      await host.session
        .screenshot(join(screenshotDir, 'skins-failure-round-trip.png'))
        .catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
      rmSync(files, { recursive: true, force: true });
    }
  });

  test("the switch rules in WebKitGTK, and what the engine supports of the sheet's properties", async () => {
    const folders = appFolders();
    const user = await bed.service.createUser();
    const host = await bed.launch(folders);
    try {
      const { session } = host;
      await signIn(session, user);
      const engine = await session.executeSync(
        'return { caretShape: CSS.supports("caret-shape", "block"), caretAnimation: CSS.supports("caret-animation", "manual"),' +
          ' scrollbarWidth: CSS.supports("scrollbar-width", "none"), backdropFilter: CSS.supports("backdrop-filter", "blur(2px)"),' +
          ' webkitBackdropFilter: CSS.supports("-webkit-backdrop-filter", "blur(2px)"),' +
          ' prefersDark: matchMedia("(prefers-color-scheme: dark)").matches, prefersLight: matchMedia("(prefers-color-scheme: light)").matches };',
      );
      // Kept beside the screenshots for the people who decide about the engine's gaps.
      writeFileSync(join(screenshotDir, 'skins-engine-support.json'), JSON.stringify(engine, null, 2));
      expect(engine).toMatchObject({ backdropFilter: true });

      await session.executeSync(
        "const probe = document.createElement('div');" +
          'probe.innerHTML = \'<button class="skins-list-item" id="scaled">x</button><div id="spinner" style="animation: spin 1s linear infinite"></div>\';' +
          "document.querySelector('.app-container').append(probe);",
      );
      const motion = async () => ({
        transition: await style(session, '#scaled', 'transition-duration'),
        spinner: await style(session, '#spinner', 'animation-name'),
      });
      expect(await motion()).toEqual({ transition: '0.15s, 0.15s', spinner: 'spin' });
      await clickText(session, '.nav-item', 'Settings');
      await clickText(session, '.settings-nav-item', 'Skins');
      await session.waitForElement('.skins-page');
      const settled = (what: string, probe: () => Promise<boolean>) =>
        waitFor(what, async () => ((await probe()) ? true : undefined));

      await choose(session, 'Motion Preference', 'reduced');
      await settled('reduced motion', async () => (await motion()).transition === '0.075s, 0.075s');
      expect((await motion()).spinner).toBe('spin');
      await choose(session, 'Motion Preference', 'none');
      await settled('no motion', async () => (await motion()).spinner === 'none');
      expect((await motion()).transition).toBe('0s');

      expect(await style(session, '.settings-overlay', '-webkit-backdrop-filter')).toBe('blur(4px)');
      await session.executeSync(
        "[...document.querySelectorAll('.setting-row')].find((r) => r.textContent.startsWith('Glass Effects')).querySelector('.setting-toggle').click();",
      );
      await settled(
        'glass off',
        async () => (await style(session, '.settings-overlay', '-webkit-backdrop-filter')) === 'none',
      );

      expect(await style(session, '.nav-item', 'padding-top')).toBe('12px');
      await choose(session, 'UI Density', 'compact');
      await settled('compact', async () => (await style(session, '.nav-item', 'padding-top')) === '10.2px');
      expect(await style(session, '.nav-item', 'font-size')).toBe('14px');

      await choose(session, 'Colour Mode', 'light');
      await settled(
        'light',
        async () => (await style(session, 'body', 'background-color')) === 'rgb(255, 255, 255)',
      );
      expect(await style(session, 'body', 'color')).toBe('rgb(26, 26, 46)');
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'skins-failure-switches.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  });
});
