// The word tools in the shipped page, in chromium against a real service: the Rhyme Dictionary copies a rhyme
// to the clipboard, the editor's look-up replaces a word with a picked rhyme, and the Lexiloom tab beside the
// editor puts a picked rhyme and idiom in at the caret.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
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

async function signedIn(
  user: TestUser,
  viewport?: { width: number; height: number },
): Promise<{ page: Page; errors: string[] }> {
  const context = await browser.newContext(viewport ? { viewport } : {});
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: site.url });
  await context.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.url}/`);
  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  return { page, errors };
}

test('the Rhyme Dictionary finds the rhymes of "heart" and copies one to the clipboard', async () => {
  const user = await service.createUser();
  const { page, errors } = await signedIn(user);
  await page.locator('.nav-item', { hasText: 'Rhyme Dictionary' }).click();
  await page.getByRole('textbox', { name: 'Search for rhymes' }).fill('heart');
  const apart = page.getByRole('button', { name: 'Rhyme result apart', exact: true });
  await apart.waitFor();
  await apart.getByRole('button', { name: 'Copy apart' }).click();
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('apart');
  await page.getByText('Copied apart').waitFor({ state: 'attached' });
  expect(errors).toEqual([]);
});

test('the editor looks up "heart" and a picked "apart" replaces the word', async () => {
  const user = await service.createUser();
  const { page, errors } = await signedIn(user);
  await page.locator('.ysp-new-btn').first().click();
  const lyrics = page.getByRole('textbox', { name: 'Lyrics editor' });
  await lyrics.fill('my heart');
  await lyrics.evaluate((area: HTMLTextAreaElement) => area.setSelectionRange(5, 5));
  await lyrics.press('Shift+F10');
  await page.getByRole('menuitem', { name: 'Look up "heart"' }).click();
  const pick = page.locator('.wlp-result-item', { has: page.locator('.wlp-word', { hasText: /^apart$/ }) });
  await pick.waitFor();
  if (process.env.VERSARI_SCREENSHOTS)
    await page.screenshot({ path: join(process.env.VERSARI_SCREENSHOTS, 'look-up.png') });
  await pick.click();
  await expect.poll(() => lyrics.inputValue()).toBe('my apart');
  expect(await lyrics.evaluate((area: HTMLTextAreaElement) => area.selectionStart)).toBe(8);
  expect(await page.locator('.wlp-panel').count()).toBe(0);
  expect(errors).toEqual([]);
});

test('the look-up opens beside the word it looks up, below it or above it near the window foot, never over it', async () => {
  const user = await service.createUser();
  const { page, errors } = await signedIn(user, { width: 800, height: 600 });
  await page.locator('.ysp-new-btn').first().click();
  const lyrics = page.getByRole('textbox', { name: 'Lyrics editor' });
  const lines = ['my heart', ...Array.from({ length: 40 }, (_, i) => `line ${i + 1}`), 'a broken heart'];
  await lyrics.fill(lines.join('\n'));
  // Line `index`'s band and the x of its column `column`, in window coordinates (the lines are short, so none
  // wraps).
  const place = (index: number, column: number) =>
    lyrics.evaluate(
      (area: HTMLTextAreaElement, [at, text]) => {
        const style = getComputedStyle(area);
        const height = parseFloat(style.lineHeight);
        const rect = area.getBoundingClientRect();
        const top =
          rect.top +
          parseFloat(style.borderTopWidth) +
          parseFloat(style.paddingTop) +
          at * height -
          area.scrollTop;
        const context = document.createElement('canvas').getContext('2d')!;
        context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const x =
          rect.left +
          parseFloat(style.borderLeftWidth) +
          parseFloat(style.paddingLeft) +
          context.measureText(text).width;
        return { top, bottom: top + height, x };
      },
      [index, lines[index]!.slice(0, column)] as const,
    );
  const layer = page.locator('.word-lookup-layer');

  for (const [name, index, column] of [
    ['first line', 0, 5],
    ['last line', lines.length - 1, 11],
  ] as const) {
    const start = lines.slice(0, index).join('\n').length + (index > 0 ? 1 : 0);
    await lyrics.evaluate((area: HTMLTextAreaElement, at) => {
      area.setSelectionRange(at, at);
      area.blur();
      area.focus();
    }, start + column);
    const line = await place(index, column);
    const box = (await lyrics.boundingBox())!;
    expect(line.bottom, `${name} is in view`).toBeLessThanOrEqual(box.y + box.height);
    await page.mouse.click(line.x, (line.top + line.bottom) / 2, { button: 'right' });
    await page.getByRole('menuitem', { name: 'Look up "heart"' }).click();
    await page.locator('.wlp-result-item').first().waitFor();
    await expect.poll(() => layer.evaluate((el) => getComputedStyle(el).visibility)).toBe('visible');
    const shown = (await layer.boundingBox())!;
    if (process.env.VERSARI_SCREENSHOTS)
      await page.screenshot({ path: join(process.env.VERSARI_SCREENSHOTS, `look-up-${index}.png`) });
    const clear = shown.y >= line.bottom || shown.y + shown.height <= line.top;
    expect(
      clear,
      `${name}: pop-up ${shown.y}-${shown.y + shown.height}, line ${line.top}-${line.bottom}`,
    ).toBe(true);
    expect(shown.y).toBeGreaterThanOrEqual(0);
    expect(shown.y + shown.height).toBeLessThanOrEqual(600);
    await page.keyboard.press('Escape');
    await layer.waitFor({ state: 'detached' });
  }
  expect(errors).toEqual([]);
});

test('the Lexiloom tab beside the editor: a rhyme and an idiom of "heart" go in at the caret', async () => {
  const user = await service.createUser();
  const { page, errors } = await signedIn(user);
  await page.locator('.ysp-new-btn').first().click();
  const lyrics = page.getByRole('textbox', { name: 'Lyrics editor' });
  await lyrics.fill('my heart\nfar');
  await lyrics.evaluate((area: HTMLTextAreaElement) => area.setSelectionRange(8, 8));
  await expect.poll(() => page.locator('#rp-tab-lexiloom').getAttribute('aria-selected')).toBe('true');
  await page.getByRole('searchbox', { name: 'Word to look up' }).fill('  Heart');
  const apart = page.getByRole('button', { name: 'Rhyme result apart', exact: true });
  await apart.click();
  await expect.poll(() => lyrics.inputValue()).toBe('my heart apart\nfar');

  await page.getByRole('tab', { name: 'Idioms' }).click();
  await expect.poll(() => page.locator('#lxp-tab-idioms').getAttribute('aria-selected')).toBe('true');
  const byHeart = page.locator('.lxp-phrase', { hasText: /^by heart$/ });
  await byHeart.waitFor();
  await lyrics.evaluate((area: HTMLTextAreaElement) =>
    area.setSelectionRange(area.value.length, area.value.length),
  );
  await byHeart.click();
  await expect.poll(() => lyrics.inputValue()).toBe('my heart apart\nfar by heart');
  expect(await lyrics.evaluate((area: HTMLTextAreaElement) => area.selectionStart)).toBe(27);
  if (process.env.VERSARI_SCREENSHOTS)
    await page.screenshot({ path: join(process.env.VERSARI_SCREENSHOTS, 'lexiloom.png') });
  expect(errors).toEqual([]);
});

test('sorted alphabetically, the Rhyme Dictionary orders the whole list: a further page continues the order', async () => {
  const user = await service.createUser();
  const { page, errors } = await signedIn(user);
  await page.locator('.nav-item', { hasText: 'Rhyme Dictionary' }).click();
  await page.getByTestId('rhyme.controls.sort').selectOption('alphabetical');
  await page.getByRole('textbox', { name: 'Search for rhymes' }).fill('heart');
  const section = page.locator('.rhyme-section').first();
  const words = () =>
    section
      .locator('[aria-label^="Rhyme result "]')
      .evaluateAll((rows) =>
        rows.map((row) => row.getAttribute('aria-label')!.slice('Rhyme result '.length)),
      );
  await expect.poll(async () => (await words()).length).toBeGreaterThan(0);
  const firstPage = await words();
  await section.getByTestId('rhyme.paging.show-more').click();
  await expect.poll(async () => (await words()).length).toBeGreaterThan(firstPage.length);
  const both = await words();
  // What the first page showed stays in front; the words of the next page all come after it.
  expect(both.slice(0, firstPage.length)).toEqual(firstPage);
  const lower = both.map((word) => word.toLowerCase());
  expect([...lower].sort()).toEqual(lower);
  expect(errors).toEqual([]);
  await page.context().close();
});
