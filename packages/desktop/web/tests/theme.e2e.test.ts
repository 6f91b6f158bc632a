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
 * outset border, a select, check box, radio button or slider the engine draws itself (WebKitGTK paints those in
 * the desktop theme, whatever accent-color says), a check or radio ticked in another colour than the skin's
 * accent; a label glued to its control; a dialog on a panel that is none of the skin's surfaces.
 */
const unstyledControls = (page: Page) =>
  page.evaluate(() => {
    const container = document.querySelector('.app-container')!;
    const colourOf = (value: string) => {
      const probe = document.createElement('span');
      probe.style.color = value;
      container.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    };
    const accent = colourOf('var(--accent)');
    const surfaces = new Set([0, 1, 2, 3, 4].map((n) => colourOf(`var(--surface-${n})`)));
    const shown = (element: Element) => {
      if (element.getClientRects().length === 0) return false;
      const look = getComputedStyle(element);
      return look.visibility !== 'hidden' && look.opacity !== '0';
    };
    const found: string[] = [];
    for (const element of container.querySelectorAll<HTMLElement>('button, input, select, textarea')) {
      if (!shown(element)) continue;
      const look = getComputedStyle(element);
      const type = element instanceof HTMLInputElement ? element.type : element.tagName.toLowerCase();
      const said =
        element.getAttribute('aria-label') ??
        (element as HTMLInputElement).labels?.[0]?.textContent ??
        element.textContent ??
        '';
      const name = `${type} "${said.trim().slice(0, 30)}" .${element.className}`;
      if (['checkbox', 'radio', 'range', 'select'].includes(type) && look.appearance !== 'none')
        found.push(`${name}: drawn by the engine (${look.appearance})`);
      if (['checkbox', 'radio'].includes(type) && (element as HTMLInputElement).checked) {
        if (look.backgroundColor !== accent) found.push(`${name}: ticked in ${look.backgroundColor}`);
      } else if (!['checkbox', 'radio', 'range', 'file', 'hidden', 'color'].includes(type)) {
        if (look.fontSize === '13.3333px') found.push(`${name}: the engine's control font`);
        if (type === 'button' && look.borderTopStyle === 'outset') found.push(`${name}: the engine's border`);
      }
    }
    for (const label of container.querySelectorAll('label')) {
      const control = label.querySelector('input, select, textarea');
      const words = [...label.childNodes].filter(
        (node) => node.nodeType === Node.TEXT_NODE && node.textContent!.trim(),
      );
      if (!control || words.length === 0 || !shown(label)) continue;
      const box = control.getBoundingClientRect();
      for (const node of words) {
        const range = document.createRange();
        range.selectNodeContents(node);
        const text = range.getBoundingClientRect();
        const sameLine = text.top < box.bottom && text.bottom > box.top;
        const apart = text.left >= box.right ? text.left - box.right : box.left - text.right;
        if (sameLine && apart < 4) found.push(`label "${node.textContent!.trim()}": glued to its control`);
      }
    }
    for (const dialog of container.querySelectorAll('[role="dialog"], [role="alertdialog"]')) {
      const panel = getComputedStyle(dialog).backgroundColor;
      if (shown(dialog) && !surfaces.has(panel)) found.push(`dialog .${dialog.className}: on ${panel}`);
    }
    return found;
  });

/** The colour of one pixel of the window, as the engine drew it. */
async function pixel(page: Page, x: number, y: number): Promise<number[]> {
  const png = await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } });
  return page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(1, 1);
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, png.toString('base64'));
}

/**
 * Sliders whose track is not filled in the skin's accent up to the thumb, or filled past it: one pixel on the
 * track's middle line left of the thumb and one right of it.
 */
async function unfilledSliders(page: Page): Promise<string[]> {
  const sliders = await page.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--accent)';
    document.querySelector('.app-container')!.append(probe);
    const accent = getComputedStyle(probe).color.match(/\d+/g)!.map(Number);
    probe.remove();
    return [...document.querySelectorAll<HTMLInputElement>('.app-container input[type="range"]')]
      .filter((slider) => {
        if (slider.getClientRects().length === 0 || slider.disabled) return false;
        // Only a slider in sight: one scrolled out of its page cannot be looked at.
        const box = slider.getBoundingClientRect();
        return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === slider;
      })
      .map((slider) => {
        const box = slider.getBoundingClientRect();
        const fraction =
          (Number(slider.value) - Number(slider.min)) / (Number(slider.max) - Number(slider.min));
        const thumb = box.left + 7 + (box.width - 14) * fraction;
        return {
          name: slider.getAttribute('aria-labelledby') ?? slider.id,
          box: box.toJSON(),
          thumb,
          accent,
        };
      });
  });
  const near = (a: number[], b: number[]) => a.every((channel, i) => Math.abs(channel - (b[i] ?? 0)) <= 12);
  const faults: string[] = [];
  for (const { name, box, thumb, accent } of sliders) {
    const middle = box.top + box.height / 2;
    if (thumb - box.left > 16 && !near(await pixel(page, box.left + 4, middle), accent))
      faults.push(`slider ${name}: not filled in the accent before its thumb`);
    if (box.right - thumb > 16 && near(await pixel(page, box.right - 4, middle), accent))
      faults.push(`slider ${name}: filled past its thumb`);
  }
  return faults;
}

const songFile = {
  name: 'North.vrsi',
  mimeType: 'application/json',
  buffer: Buffer.from(
    JSON.stringify({
      version: 1,
      format: 'versari-song',
      exportedAt: '',
      song: { title: 'North', lyrics: 'go north', bpm: 92 },
      recordings: [
        {
          id: 'rec_one',
          label: 'Hum',
          duration: 2,
          createdAt: '2026-01-01T00:00:00.000Z',
          mimeType: 'audio/wav',
          data: Buffer.from('RIFF').toString('base64'),
        },
      ],
    }),
  ),
};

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
  const settingsPage = async (name: string) => {
    await page.locator('.nav-item', { hasText: 'Settings' }).click();
    await page.locator('.settings-nav-item', { hasText: name }).click();
  };
  const screens: [string, () => Promise<void>][] = [
    [
      'Rhyme Dictionary',
      async () => {
        await page.locator('.nav-item', { hasText: 'Rhyme Dictionary' }).click();
        await page.getByRole('textbox', { name: 'Search for rhymes' }).fill('heart');
        await page.getByRole('button', { name: 'Rhyme result apart', exact: true }).waitFor();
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
      'Import song',
      async () => {
        await page.locator('.nav-item', { hasText: 'Your Songs' }).click();
        const [chooser] = await Promise.all([
          page.waitForEvent('filechooser'),
          page.getByRole('button', { name: 'Import Song' }).click(),
        ]);
        await chooser.setFiles(songFile);
        await page.getByRole('dialog', { name: 'Import song' }).getByText('Import 1 recording').waitFor();
      },
    ],
    [
      'Send feedback',
      async () => {
        await page.locator('.nav-item', { hasText: 'Help' }).click();
        await page.getByRole('button', { name: 'Send feedback' }).click();
        await page.locator('.feedback-category').waitFor();
      },
    ],
    [
      'Sync & Backup to a local folder',
      async () => {
        await settingsPage('Sync & Backup');
        await page
          .locator('.setting-row', { hasText: 'Backup Provider' })
          .locator('select')
          .selectOption('local');
        await page.locator('.local-folder-picker-browse').waitFor();
      },
    ],
    ['Metronome settings', () => settingsPage('Metronome')],
    ['Skins and appearance', () => settingsPage('Skins')],
    [
      'Import File',
      async () => {
        await page.locator('.nav-item', { hasText: 'Your Songs' }).click();
        await page.locator('.ysp-new-btn').first().click();
        await page.locator('.nav-item', { hasText: 'Import File' }).click();
        await page.getByRole('dialog', { name: 'Import File' }).waitFor();
      },
    ],
    [
      'Look up in the editor',
      async () => {
        const lyrics = page.getByRole('textbox', { name: 'Lyrics editor' });
        await lyrics.fill('my heart');
        await lyrics.evaluate((area: HTMLTextAreaElement) => area.setSelectionRange(5, 5));
        await lyrics.press('Shift+F10');
        await page.getByRole('menuitem', { name: 'Look up "heart"' }).click();
        await page.locator('.wlp-result-item').first().waitFor();
      },
    ],
  ];
  const close = async () => {
    for (let i = 0; i < 2; i += 1) await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.app-container [role="dialog"]').count()).toBe(0);
  };
  for (const skin of [null, 'Daybreak']) {
    if (skin) await apply(skin);
    for (const [name, open] of screens) {
      await open();
      await page.evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      const unstyled = [...(await unstyledControls(page)), ...(await unfilledSliders(page))];
      expect({ skin, name, unstyled }).toEqual({ skin, name, unstyled: [] });
      await close();
    }
    // The draft the last screens typed into goes back to empty, so that leaving it asks nothing.
    await page.getByRole('textbox', { name: 'Lyrics editor' }).fill('');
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
