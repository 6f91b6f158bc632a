// The lyrics editor in Debian's chromium over the real IndexedDB song store and the stand-in service on loopback.
import type { BrowserContext, Page } from 'playwright-core';
import type { TestUser } from '@versari/service/testing.ts';
import { expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

async function openEditor(
  context: BrowserContext,
  user: TestUser,
  target: { songId?: string; create?: { title: string; lyrics: string } },
  patch: Parameters<typeof window.harness.mountEditor>[2] = {},
): Promise<Page> {
  const page = await suite.open(context);
  await page.evaluate(
    async ({ token, accountId, target, patch }) => {
      const { api, storage } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      window.harness.mountEditor(account, target, patch);
    },
    { token: user.token, accountId: user.id, target, patch },
  );
  return page;
}

async function serviceLyrics(user: TestUser, id: string): Promise<string | undefined> {
  const songs = await suite.service.client({ token: user.token }).song.list.query();
  return songs.find((song) => song.id === id)?.lyrics;
}

test('a saved song comes back after a reload, on the page and on the service', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext();
  const page = await openEditor(context, user, { create: { title: 'Night Drive', lyrics: '' } });
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  const songId = await page.locator('[data-song-id]').getAttribute('data-song-id');
  expect(songId).toBeTruthy();

  await area.click();
  await page.keyboard.type('city lights  ');
  await page.keyboard.press('Enter');
  await page.keyboard.type('  slow');
  await page.keyboard.press('Enter');
  await page.keyboard.type('fade');
  expect(await area.inputValue()).toBe('city lights  \n  slow\n  fade');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.locator('.save-state', { hasText: /^Saved$/ }).waitFor();
  expect(await area.inputValue()).toBe('city lights\n  slow\n  fade\n');
  await expect
    .poll(() => serviceLyrics(user, songId!), { timeout: 10_000 })
    .toBe('city lights\n  slow\n  fade\n');

  const again = await (async () => {
    await page.close();
    return openEditor(context, user, { songId: songId! });
  })();
  const reloaded = again.getByRole('textbox', { name: 'Lyrics editor' });
  await reloaded.waitFor();
  expect(await reloaded.inputValue()).toBe('city lights\n  slow\n  fade\n');
  expect(await again.locator('.song-meta').textContent()).toContain('4 words');
  await context.close();
});

test('the editor variables style the text area: font, wrapping, tab width, caret', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext();
  const page = await openEditor(
    context,
    user,
    { create: { title: 'Wide Lines', lyrics: '' } },
    {
      editor: {
        wordWrap: false,
        tabWidth: 4,
        cursorColorMode: 'custom',
        cursorColor: '#ff8800',
        fontLigatures: true,
      },
    },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  const style = await area.evaluate((element) => {
    const computed = getComputedStyle(element);
    return {
      fontSize: computed.fontSize,
      lineHeight: computed.lineHeight,
      whiteSpace: computed.whiteSpace,
      overflowX: computed.overflowX,
      tabSize: computed.tabSize,
      caretColor: computed.caretColor,
      ligatures: computed.fontVariantLigatures,
    };
  });
  expect(style).toEqual({
    fontSize: '16px',
    lineHeight: '27.2px',
    whiteSpace: 'pre',
    overflowX: 'auto',
    tabSize: '4',
    caretColor: 'rgb(255, 136, 0)',
    ligatures: 'normal',
  });
  await context.close();
});

test('on the system theme the caret follows the colour scheme as it changes', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ colorScheme: 'dark' });
  const page = await openEditor(
    context,
    user,
    { create: { title: 'Day and Night', lyrics: '' } },
    { appearance: { theme: 'system' } },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  const caret = () => area.evaluate((element) => getComputedStyle(element).caretColor);
  // White on the dark background, ink on the light theme's white one.
  expect(await caret()).toBe('rgb(255, 255, 255)');
  await page.emulateMedia({ colorScheme: 'light' });
  await expect.poll(caret).toBe('rgb(26, 26, 46)');
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect.poll(caret).toBe('rgb(255, 255, 255)');
  await context.close();
});

/** The bar is drawn after the frame that showed a change. */
const AFTER_FRAME = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));

/**
 * A line as high as the text area lays it out, which the computed pixels round: a copy of the text area holding a
 * hundred thousand empty lines tells it closely enough for a line far down a long song. Measured once a page.
 */
const laidOutLineHeights = new WeakMap<Page, number>();
async function laidOutLineHeight(page: Page): Promise<number> {
  const known = laidOutLineHeights.get(page);
  if (known !== undefined) return known;
  const height = await page.evaluate(() => {
    const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
    const style = getComputedStyle(area);
    const copy = area.cloneNode() as HTMLTextAreaElement;
    copy.style.height = '10px';
    area.parentElement!.append(copy);
    copy.value = '\n'.repeat(99_999);
    const lines =
      (copy.scrollHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)) / 100_000;
    copy.remove();
    return lines;
  });
  laidOutLineHeights.set(page, height);
  return height;
}

/** Where the current-line bar and the caret's line are, in pixels from the text area's top edge. */
async function lineGeometry(page: Page) {
  const lineHeight = await laidOutLineHeight(page);
  await page.evaluate(AFTER_FRAME);
  return page.evaluate((lineHeight) => {
    const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
    const bar = document.querySelector<HTMLElement>('.current-line-highlight')!;
    const style = getComputedStyle(area);
    const before = area.value.slice(0, area.selectionStart);
    const line = before.split('\n').length - 1;
    const areaTop = area.getBoundingClientRect().top;
    return {
      barTop: bar.getBoundingClientRect().top - areaTop,
      barHeight: bar.getBoundingClientRect().height,
      visible: getComputedStyle(bar).visibility === 'visible',
      lineTop: parseFloat(style.paddingTop) + line * lineHeight - area.scrollTop,
      lineHeight,
      scrollTop: area.scrollTop,
      clientHeight: area.clientHeight,
    };
  }, lineHeight);
}

test('the current-line bar follows the caret line, also an empty last one; typewriter mode centres it', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext();
  const lyrics = Array.from({ length: 40 }, (_, i) => `line ${i}`).join('\n');
  const page = await openEditor(
    context,
    user,
    { create: { title: 'Lines', lyrics } },
    { editor: { typewriterMode: true } },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  await page.evaluate(
    () => void (document.querySelector<HTMLElement>('[data-song-id]')!.style.height = '400px'),
  );

  const onCaretLine = async () => {
    // The bar is drawn when the page is next idle, so on a busy machine some frames after the caret moved.
    let g = await lineGeometry(page);
    for (const end = Date.now() + 10_000; Math.abs(g.barTop - g.lineTop) >= 0.5 && Date.now() < end;)
      g = await lineGeometry(page);
    expect(g.visible).toBe(true);
    expect(Math.abs(g.barTop - g.lineTop)).toBeLessThan(0.5);
    expect(g.barHeight).toBeCloseTo(g.lineHeight, 1);
    return g;
  };

  await area.click();
  await page.keyboard.press('Control+Home');
  for (let i = 0; i < 20; i += 1) await page.keyboard.press('ArrowDown');
  const middle = await onCaretLine();
  expect(middle.scrollTop).toBeGreaterThan(0);
  expect(Math.abs(middle.barTop - middle.clientHeight / 2)).toBeLessThan(1);

  await page.keyboard.press('Control+Home');
  expect((await onCaretLine()).scrollTop).toBe(0);

  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  const emptyLast = await onCaretLine();
  expect(emptyLast.barTop).toBeGreaterThan(0);

  // Far down a long song the bar is still on the caret's line: a rounded line height would have drifted.
  await area.fill(Array.from({ length: 1500 }, (_, i) => `line ${i}`).join('\n'));
  await page.keyboard.press('Control+End');
  const farDown = await onCaretLine();
  expect(farDown.scrollTop).toBeGreaterThan(30_000);

  // One long line wrapped into rows: the bar sits on the caret's row.
  await area.fill('word '.repeat(1500).trim());
  await page.keyboard.press('Control+End');
  await page.evaluate(AFTER_FRAME);
  const wrapped = await page.evaluate(() => {
    const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
    const bar = document.querySelector<HTMLElement>('.current-line-highlight')!;
    const style = getComputedStyle(area);
    const lineHeight = parseFloat(style.lineHeight);
    const padding = parseFloat(style.paddingTop);
    const rows = Math.round((area.scrollHeight - padding - parseFloat(style.paddingBottom)) / lineHeight);
    return {
      rows,
      barTop: bar.getBoundingClientRect().top - area.getBoundingClientRect().top,
      rowTop: padding + (rows - 1) * lineHeight - area.scrollTop,
    };
  });
  expect(wrapped.rows).toBeGreaterThan(20);
  expect(Math.abs(wrapped.barTop - wrapped.rowTop)).toBeLessThan(0.5);
  await context.close();
});

test('the word menu from the keyboard: Shift+F10 gives it the focus, Escape gives it back, Enter looks the word up and types no line break', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext();
  const page = await openEditor(context, user, { create: { title: 'Keys', lyrics: '' } });
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.click();
  await page.keyboard.type('my heart');
  await page.keyboard.press('ArrowLeft');
  const item = page.getByRole('menuitem', { name: 'Look up "heart"' });
  const hasFocus = (locator: typeof area) => locator.evaluate((el) => el === document.activeElement);

  await page.keyboard.press('Shift+F10');
  await expect.poll(() => hasFocus(item)).toBe(true);
  await page.keyboard.press('Escape');
  await expect.poll(() => item.count()).toBe(0);
  expect(await hasFocus(area)).toBe(true);

  await page.keyboard.press('ContextMenu');
  await expect.poll(() => hasFocus(item)).toBe(true);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.locator('.wlp-panel').waitFor();
  expect(await item.count()).toBe(0);
  expect(await area.inputValue()).toBe('my heart');
  expect(await hasFocus(area)).toBe(true);
  await context.close();
});
