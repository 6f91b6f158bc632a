// The shipped page in chromium against a real service: sign in, write a song, and find it after a reload.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser } from 'playwright-core';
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

/** A signed-in page of a new account on the given service, with one song written and created. */
async function signedInWithASong(on: TestService) {
  const user = await on.createUser();
  const context = await browser.newContext();
  await context.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, on.url);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${site.url}/`);

  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.getByText('Write your first lyric').waitFor();

  await page.locator('.ysp-new-btn').first().click();
  await page.locator('#song-title-input').fill('Harbour Lights');
  await page.locator('.lyrics-textarea').fill('boats come home\nthe lights are on\n');
  await page.getByRole('button', { name: 'Create' }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
  return { context, page, errors };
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
