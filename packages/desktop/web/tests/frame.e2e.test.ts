// The shipped page in chromium against a real service: sign in, write a song, and find it after a reload.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist, signedInPage } from './browser';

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

const signedIn = (on: TestService, user: { email: string; password: string }) =>
  signedInPage(browser, site.url, on.url, user);

async function signedInWithASong(on: TestService) {
  const user = await on.createUser();
  const { context, page, errors } = await signedIn(on, user);
  await page.getByText('Write your first lyric').waitFor();

  await page.locator('.ysp-new-btn').first().click();
  await page.locator('#song-title-input').fill('Harbour Lights');
  await page.locator('.lyrics-textarea').fill('boats come home\nthe lights are on\n');
  await page.getByRole('button', { name: 'Create' }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
  return { context, page, errors, user };
}

test('sign in, create a song, reload: the song is listed and opens with its lyrics', async () => {
  const { context, page, errors } = await signedInWithASong(service);

  await page.reload();
  const card = page.locator('[data-testid="songs.sidebar.item"]');
  await card.waitFor();
  expect(await card.locator('.song-pill-preview').textContent()).toBe('boats come home\nthe lights are on');
  await card.click();
  await expect
    .poll(() => page.locator('.lyrics-textarea').inputValue())
    .toBe('boats come home\nthe lights are on\n');
  expect(errors).toEqual([]);
  await context.close();
});

test('with the service gone, leaving an edited song keeps the edit on this device', async () => {
  const own = await startTestService();
  const { context, page } = await signedInWithASong(own);
  await own.stop();
  await page.locator('.lyrics-textarea').fill('boats come home\nthe lights are on\nwritten offline\n');
  await page.locator('.nav-item').first().click();
  const card = page.locator('[data-testid="songs.sidebar.item"]');
  await card.waitFor();
  await page.reload();
  await card.click();
  await expect
    .poll(() => page.locator('.lyrics-textarea').inputValue())
    .toBe('boats come home\nthe lights are on\nwritten offline\n');
  await context.close();
});

test.each([
  ['in time, it takes its row before the songs home shows', 200, false],
  ['late, it floats over the view', 2500, true],
])(
  'the e-mail banner never moves the New Song button: answered %s',
  async (_case, profileDelayMs, overlay) => {
    const user = await service.createUser(undefined, { emailVerified: false });
    const context = await browser.newContext();
    await context.addInitScript((url) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
    }, service.url);
    // The profile answers late, as a busy service would.
    await context.route(/user\.getProfile/, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, profileDelayMs));
      await route.continue();
    });
    const page = await context.newPage();
    await page.goto(`${site.url}/`);
    await page.locator('input[name="email"]').fill(user.email);
    await page.locator('input[name="password"]').fill(user.password);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();

    const button = page.locator('.ysp-new-btn').first();
    await button.waitFor();
    const before = await button.boundingBox();
    const banner = page.getByText('Please verify your email address to secure your account.');
    await banner.waitFor();
    expect(await button.boundingBox()).toEqual(before);
    expect(await page.locator('.email-verify-banner--overlay').count()).toBe(overlay ? 1 : 0);
    await context.close();
  },
);

test('a change from another device reloads a clean editor and leaves unsaved typing on screen', async () => {
  const first = await signedInWithASong(service);
  const second = await signedIn(service, first.user);
  const lyricsOnService = async () =>
    (await service.client({ token: first.user.token }).song.list.query()).map((song) => song.lyrics);
  /** The second device writes and saves; its change is on the service once pushed. */
  async function secondDeviceWrites(lyrics: string) {
    await second.page.locator('.lyrics-textarea').fill(lyrics);
    await second.page.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(lyricsOnService, { timeout: 60_000 }).toEqual([lyrics]);
  }
  // Coming back online is when a device asks the service for what changed.
  const firstDevicePulls = () => first.page.evaluate(() => window.dispatchEvent(new Event('online')));
  const firstText = () => first.page.locator('.lyrics-textarea').inputValue();
  await expect.poll(lyricsOnService, { timeout: 60_000 }).toEqual(['boats come home\nthe lights are on\n']);

  await second.page.locator('[data-testid="songs.sidebar.item"]').click();
  await secondDeviceWrites('boats come home\nchanged on the second device\n');
  await firstDevicePulls();
  await expect.poll(firstText, { timeout: 60_000 }).toBe('boats come home\nchanged on the second device\n');
  expect(await first.page.locator('.save-state').textContent()).toBe('Saved');

  // The next change arrives while the first device holds typing its idle save has not taken yet.
  await secondDeviceWrites('boats come home\nchanged again on the second\n');
  await first.page.locator('.lyrics-textarea').fill('boats come home\ntyped on the first, not saved');
  await firstDevicePulls();
  await first.page
    .getByText('This song changed on another device. Your version is kept; the other is in its history.')
    .waitFor({ timeout: 60_000 });
  expect(await firstText()).toBe('boats come home\ntyped on the first, not saved');
  expect(await first.page.locator('.save-state').textContent()).toBe('Unsaved changes');
  expect([...first.errors, ...second.errors]).toEqual([]);
  await Promise.all([first.context.close(), second.context.close()]);
});
