// The look in chromium's own engine, on the shipped page against a real service: the fallbacks outside the
// container, the appearance preferences and skins applied through the settings dialog, the switch rules, and
// auto-hiding scroll bars as painted.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { PNG } from 'pngjs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let service: TestService;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  [site, service, browser] = await Promise.all([serveDist(), startTestService(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop()]);
});

async function signedInPage(on: Browser = browser): Promise<Page> {
  const user = await service.createUser();
  const context = await on.newContext({ colorScheme: 'dark' });
  await context.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  const page = await context.newPage();
  await page.goto(`${site.url}/`);
  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.locator('.app-container').waitFor();
  return page;
}

const style = (page: Page, selector: string, property: string) =>
  page
    .locator(selector)
    .first()
    .evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

async function openSkins(page: Page) {
  await page.locator('.nav-item', { hasText: 'Settings' }).click();
  await page.locator('.settings-nav-item', { hasText: 'Skins' }).click();
  await page.locator('.skins-page').waitFor();
}
const choose = (page: Page, label: string, value: string) =>
  page
    .locator('.setting-row', {
      has: page.locator('.setting-row-label', { hasText: new RegExp(`^${label}$`) }),
    })
    .locator('select')
    .selectOption(value);

/** Elements placed inside the container that stand for the sheet's kinds of motion. */
async function addMotionProbes(page: Page) {
  await page.evaluate(() => {
    const probe = document.createElement('div');
    probe.id = 'motion-probes';
    probe.innerHTML =
      '<button class="skins-list-item" id="scaled">x</button>' +
      '<div id="spinner" style="animation: spin 1s linear infinite"></div>';
    document.querySelector('.app-container')!.append(probe);
  });
}

test('before sign-in nothing is set: the body shows the default dark look', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${site.url}/`);
  await page.locator('input[name="email"]').waitFor();
  expect(await style(page, 'body', 'background-color')).toBe('rgb(10, 14, 39)');
  expect(await style(page, 'body', 'color')).toBe('rgb(255, 255, 255)');
  expect(await style(page, 'html', 'color-scheme')).toBe('normal');
  await context.close();
});

test('Colour Mode "light": the root and the body follow; the shell takes the light surfaces', async () => {
  const page = await signedInPage();
  expect(await page.locator('html').getAttribute('data-theme')).toBe('dark');
  expect(await style(page, '.main-content', 'background-color')).toBe('rgb(10, 14, 39)');
  await openSkins(page);
  await choose(page, 'Colour Mode', 'light');
  await expect.poll(() => page.locator('html').getAttribute('data-theme')).toBe('light');
  expect(await page.locator('.app-container').getAttribute('data-theme')).toBe('light');
  expect(await style(page, 'body', 'background-color')).toBe('rgb(255, 255, 255)');
  expect(await style(page, 'body', 'color')).toBe('rgb(26, 26, 46)');
  expect(await style(page, 'html', 'color-scheme')).toBe('light');
  expect(await style(page, '.main-content', 'background-color')).toBe('rgb(255, 255, 255)');
  expect(await style(page, '.sidebar', 'background-color')).toBe('rgb(240, 240, 245)');
  // The title bar keeps its own colours in every look.
  expect(await style(page, '.titlebar', 'background-color')).toBe('rgb(7, 11, 31)');

  await choose(page, 'Colour Mode', 'system');
  await expect.poll(() => page.locator('html').getAttribute('data-theme')).toBe('dark');
  await page.emulateMedia({ colorScheme: 'light' });
  await expect.poll(() => page.locator('html').getAttribute('data-theme')).toBe('light');
  await page.context().close();
});

test('the help centre takes the look and the interface font of the shell', async () => {
  const page = await signedInPage();
  await openSkins(page);
  await choose(page, 'Colour Mode', 'light');
  await expect.poll(() => page.locator('.app-container').getAttribute('data-theme')).toBe('light');
  await page.keyboard.press('Escape');
  await page.locator('.nav-item', { hasText: 'Help' }).click();
  await page.locator('.help-article__title', { hasText: 'Welcome to Versari' }).waitFor();
  expect(await style(page, '.help-modal', 'background-color')).toBe('rgb(245, 245, 250)');
  expect(await style(page, '.help-modal', 'color')).toBe(await style(page, '.sidebar', 'color'));
  expect(await style(page, '.help-modal', 'font-family')).toBe(await style(page, '.sidebar', 'font-family'));
  await page.context().close();
});

test('skins applied on the Skins page recolour the shell', async () => {
  const page = await signedInPage();
  await openSkins(page);
  const apply = async (name: string) => {
    await page.locator('.skins-list-item', { hasText: name }).click();
    await page.locator('.skins-detail-actions').getByRole('button', { name: 'Apply' }).click();
    await page.locator('.skins-list-item-active', { hasText: name }).waitFor();
  };
  await apply('Formal');
  expect(await style(page, '.main-content', 'background-color')).toBe('rgb(250, 249, 246)');
  expect(await style(page, 'body', 'background-color')).toBe('rgb(255, 255, 255)');
  // Buttons fade to their new colour: wait for the end of the transition.
  await expect
    .poll(() => style(page, '.skins-action-btn-primary', 'background-color'))
    .toBe('rgb(124, 106, 79)');
  expect(await style(page, '.nav-item', 'border-top-left-radius')).toBe('0px');

  await apply('Synthwave');
  expect(await style(page, '.main-content', 'background-image')).toBe(
    'linear-gradient(160deg, rgb(21, 9, 54), rgb(74, 18, 89))',
  );
  await expect
    .poll(() => style(page, '.skins-action-btn-primary', 'background-color'))
    .toBe('rgb(0, 229, 255)');
  // The accent reads dark text on it.
  await expect.poll(() => style(page, '.skins-action-btn-primary', 'color')).toBe('rgb(26, 26, 46)');
  expect(await page.locator('html').getAttribute('data-theme')).toBe('dark');
  await page.context().close();
});

test('motion: "none" and "instant" stop everything, "reduced" halves the scaled durations and spinners turn', async () => {
  const page = await signedInPage();
  await addMotionProbes(page);
  const motion = async () => ({
    transition: await style(page, '#scaled', 'transition-duration'),
    spinner: await style(page, '#spinner', 'animation-name'),
  });
  expect(await motion()).toEqual({ transition: '0.15s, 0.15s', spinner: 'spin' });
  await openSkins(page);

  await choose(page, 'Motion Preference', 'reduced');
  await expect.poll(motion).toEqual({ transition: '0.075s, 0.075s', spinner: 'spin' });
  expect(await page.locator('.app-container').getAttribute('data-motion')).toBe('on');

  await choose(page, 'Motion Preference', 'none');
  await expect.poll(motion).toEqual({ transition: '0s', spinner: 'none' });

  await choose(page, 'Motion Preference', 'full');
  await choose(page, 'Animation Speed', 'instant');
  await expect.poll(motion).toEqual({ transition: '0s', spinner: 'none' });

  await choose(page, 'Animation Speed', 'fast');
  await expect.poll(motion).toEqual({ transition: '0.075s, 0.075s', spinner: 'spin' });
  await page.context().close();
});

test('glass off removes the blur, the dimmed backdrop stays; hidden scroll bars still scroll; compact scales padding, not type', async () => {
  const page = await signedInPage();
  await openSkins(page);
  expect(await style(page, '.settings-overlay', 'backdrop-filter')).toBe('blur(4px)');
  expect(await style(page, '.nav-item', 'padding-top')).toBe('12px');
  expect(await style(page, '.nav-item', 'font-size')).toBe('14px');

  await page.locator('.setting-row', { hasText: 'Glass Effects' }).locator('button, input').first().click();
  await expect.poll(() => style(page, '.settings-overlay', 'backdrop-filter')).toBe('none');
  expect(await style(page, '.settings-overlay', 'background-color')).toBe('rgba(0, 0, 0, 0.6)');

  expect(await style(page, '.settings-content', 'scrollbar-width')).toBe('auto');
  await choose(page, 'Scrollbar Visibility', 'hidden');
  await expect.poll(() => style(page, '.settings-content', 'scrollbar-width')).toBe('none');
  expect(await style(page, '.settings-content', 'overflow-y')).toBe('auto');

  await choose(page, 'UI Density', 'compact');
  await expect.poll(() => style(page, '.nav-item', 'padding-top')).toBe('10.2px');
  expect(await style(page, '.nav-item', 'font-size')).toBe('14px');
  await page.context().close();
});

test('the folder picker, the project dialogs and the update banner wear the skin', async () => {
  const page = await signedInPage();
  const look = async () => {
    await page.evaluate(() => {
      document.getElementById('skin-probes')?.remove();
      document.getElementById('banner-probe')?.remove();
      const probes = document.createElement('div');
      probes.id = 'skin-probes';
      // The picker as the storage settings show it, and what the skin's surfaces and text are.
      probes.innerHTML =
        '<div class="folder-picker-open"><button class="folder-picker-trigger">Folder</button>' +
        '<div class="folder-picker-list"></div></div>' +
        '<div id="surface-1" style="background: var(--surface-1); color: var(--text-primary)"></div>' +
        '<div id="surface-2" style="background: var(--surface-2)"></div>';
      document.querySelector('.app-container')!.append(probes);
      // The banner stands outside the container, beside the application.
      const banner = document.createElement('div');
      banner.id = 'banner-probe';
      banner.className = 'update-banner';
      banner.textContent = 'Version 9.9.9 is available.';
      document.body.append(banner);
    });
    await page.locator('.nav-item', { hasText: 'Projects' }).click();
    await page.locator('.pp-new').click();
    await page.locator('.pp-modal').waitFor();
    const read = async () => ({
      modal: await style(page, '.pp-modal', 'background-color'),
      modalText: await style(page, '.pp-modal', 'color'),
      picker: await style(page, '.folder-picker-open', 'background-color'),
      pickerList: await style(page, '.folder-picker-list', 'background-color'),
      banner: await style(page, '#banner-probe', 'background-color'),
      bannerText: await style(page, '#banner-probe', 'color'),
    });
    const skin = {
      surface1: await style(page, '#surface-1', 'background-color'),
      surface2: await style(page, '#surface-2', 'background-color'),
      text: await style(page, '#surface-1', 'color'),
    };
    const wanted = {
      modal: skin.surface1,
      modalText: skin.text,
      picker: skin.surface1,
      pickerList: skin.surface2,
      banner: skin.surface1,
      bannerText: skin.text,
    };
    await expect.poll(read).toEqual(wanted);
    await page.keyboard.press('Escape');
    await page.locator('.pp-modal').waitFor({ state: 'detached' });
    return wanted;
  };
  const apply = async (name: string) => {
    await openSkins(page);
    await page.locator('.skins-list-item', { hasText: name }).click();
    await page.locator('.skins-detail-actions').getByRole('button', { name: 'Apply' }).click();
    await page.locator('.skins-list-item-active', { hasText: name }).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay').waitFor({ state: 'detached' });
  };
  await apply('Formal');
  const formal = await look();
  await apply('Synthwave');
  const synthwave = await look();
  expect(formal.modal).not.toBe(synthwave.modal);
  expect(formal.pickerList).not.toBe(synthwave.pickerList);
  await page.context().close();
});

/**
 * Every control on show that still wears the engine's own look: a field, select or button at the engine's
 * 13.33 px control font (the sheet gives every control the interface's font), a button with the engine's
 * outset border, a check box, radio button or slider in the engine's blue instead of the skin's accent.
 */
const unstyledControls = (page: Page) =>
  page.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--accent)';
    document.querySelector('.app-container')!.append(probe);
    const accent = getComputedStyle(probe).color;
    probe.remove();
    const found: string[] = [];
    for (const element of document.querySelectorAll<HTMLElement>(
      '.app-container button, .app-container input, .app-container select, .app-container textarea',
    )) {
      if (element.getClientRects().length === 0) continue;
      const look = getComputedStyle(element);
      if (look.visibility === 'hidden' || look.opacity === '0') continue;
      const type = element instanceof HTMLInputElement ? element.type : element.tagName.toLowerCase();
      const name = `${type} "${(element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 30)}" .${element.className}`;
      if (['checkbox', 'radio', 'range'].includes(type)) {
        if (look.accentColor !== accent) found.push(`${name}: accent ${look.accentColor}`);
      } else if (type !== 'file' && type !== 'hidden' && type !== 'color') {
        if (look.fontSize === '13.3333px') found.push(`${name}: the engine's control font`);
        if (type === 'button' && look.borderTopStyle === 'outset') found.push(`${name}: the engine's border`);
      }
    }
    return found;
  });

test('no control on the Rhyme Dictionary, the dialogs and the settings pages keeps the engine look, in the default and a light skin', async () => {
  const page = await signedInPage();
  const apply = async (name: string) => {
    await openSkins(page);
    await page.locator('.skins-list-item', { hasText: name }).click();
    await page.locator('.skins-detail-actions').getByRole('button', { name: 'Apply' }).click();
    await page.locator('.skins-list-item-active', { hasText: name }).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay').waitFor({ state: 'detached' });
  };
  const screens: [string, () => Promise<void>][] = [
    [
      'Rhyme Dictionary',
      async () => {
        await page.locator('.nav-item', { hasText: 'Rhyme Dictionary' }).click();
        await page.locator('.rhyme-panel, .rp-panel, [class*="rhyme"]').first().waitFor();
      },
    ],
    [
      'New project',
      async () => {
        await page.locator('.nav-item', { hasText: 'Projects' }).click();
        await page.locator('.pp-new').click();
        await page.locator('.pp-modal').waitFor();
      },
    ],
    [
      'Sync & Backup',
      async () => {
        await page.locator('.nav-item', { hasText: 'Settings' }).click();
        await page.locator('.settings-nav-item', { hasText: 'Sync & Backup' }).click();
      },
    ],
    [
      'Metronome settings',
      async () => {
        await page.locator('.nav-item', { hasText: 'Settings' }).click();
        await page.locator('.settings-nav-item', { hasText: 'Metronome' }).click();
      },
    ],
  ];
  const close = async () => {
    for (let i = 0; i < 2; i += 1) await page.keyboard.press('Escape');
    await page.locator('.settings-overlay, .pp-modal').waitFor({ state: 'detached' });
  };
  for (const skin of [null, 'Daybreak']) {
    if (skin) await apply(skin);
    for (const [name, open] of screens) {
      await open();
      await page.evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      expect({ skin, name, unstyled: await unstyledControls(page) }).toEqual({ skin, name, unstyled: [] });
      await close();
    }
  }
  await page.context().close();
});

test('"Auto-hide" draws a scroll bar only while the pointer is over its box or it has just scrolled', async () => {
  const painting = await launchChromium([], { drawScrollbars: true });
  try {
    const page = await signedInPage(painting);
    await openSkins(page);
    const box = page.locator('.settings-content');
    // The thumb's middle column near the top of the bar, as painted.
    const thumb = async () => {
      const spot = await box.evaluate((element: HTMLElement) => {
        const rect = element.getBoundingClientRect();
        const bar = element.offsetWidth - element.clientWidth;
        return { x: Math.floor(rect.right - bar / 2), y: Math.floor(rect.top + 12), bar };
      });
      expect(spot.bar).toBe(8);
      const png = PNG.sync.read(
        await page.screenshot({ clip: { x: spot.x, y: spot.y, width: 1, height: 1 } }),
      );
      return `rgb(${png.data[0]}, ${png.data[1]}, ${png.data[2]})`;
    };
    const accent = 'rgb(157, 78, 221)';
    const away = async () => {
      const nav = (await page.locator('.settings-nav').boundingBox())!;
      await page.mouse.move(nav.x + 5, nav.y + nav.height - 5);
    };
    const shown = () => box.evaluate((element) => element.hasAttribute('data-scrollbar-shown'));

    expect(await page.locator('.app-container').getAttribute('data-scrollbar')).toBe('auto-hide');
    await away();
    await expect.poll(shown).toBe(false);
    expect(await thumb()).not.toBe(accent);

    const content = (await box.boundingBox())!;
    await page.mouse.move(content.x + content.width / 2, content.y + 40);
    await expect.poll(shown).toBe(true);
    await expect.poll(thumb).toBe(accent);
    await away();
    await expect.poll(shown).toBe(false);
    await expect.poll(thumb).not.toBe(accent);

    // Scrolled from the keyboard or by a script, with the pointer elsewhere: shown, then gone again.
    await box.evaluate((element) => {
      element.scrollTop = 0;
      element.scrollTop = 1;
    });
    await expect.poll(shown).toBe(true);
    await page.waitForFunction(
      () => !document.querySelector('.settings-content')!.hasAttribute('data-scrollbar-shown'),
      undefined,
      { timeout: 10_000 },
    );
    await box.evaluate((element) => (element.scrollTop = 0));
    await expect.poll(shown).toBe(true);
    await page.waitForFunction(
      () => !document.querySelector('.settings-content')!.hasAttribute('data-scrollbar-shown'),
      undefined,
      { timeout: 10_000 },
    );
    expect(await thumb()).not.toBe(accent);

    // "Always visible" draws it with the pointer away.
    await choose(page, 'Scrollbar Visibility', 'always');
    await expect.poll(() => page.locator('.app-container').getAttribute('data-scrollbar')).toBe('shown');
    await away();
    await expect.poll(thumb).toBe(accent);
    await page.context().close();
  } finally {
    await painting.close();
  }
});
