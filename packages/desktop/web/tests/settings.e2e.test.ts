// The settings dialog in the shipped page, in chromium against a real service: a change kept across a reload,
// import and export outside the host, and Log Out through the unsaved-changes guard.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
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

async function signedIn() {
  const user = await service.createUser();
  const context = await browser.newContext();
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
  await page.getByText('Write your first lyric').waitFor();
  return { context, page, errors, user };
}

async function openSettings(page: Page) {
  await page.locator('.nav-item', { hasText: 'Settings' }).click();
  await page.locator('.settings-modal').waitFor();
}
const category = (page: Page, label: string) =>
  page.locator('.settings-nav-item', { has: page.locator('.settings-nav-label', { hasText: label }) });
const row = (page: Page, label: string) =>
  page.locator('.setting-row', { has: page.locator('.setting-row-label', { hasText: new RegExp(`^${label}$`) }) });
const message = (page: Page) => page.locator('[role="alertdialog"] .confirm-dialog-body');

test('a change survives a reload; export outside the host says why; a broken import changes nothing, a good one applies', async () => {
  const { context, page, errors } = await signedIn();
  await openSettings(page);
  await category(page, 'Skins').click();
  await row(page, 'Colour Mode').locator('select').selectOption('light');

  await page.reload();
  await page.locator('.nav-item', { hasText: 'Settings' }).waitFor();
  await openSettings(page);
  await category(page, 'Skins').click();
  expect(await row(page, 'Colour Mode').locator('select').inputValue()).toBe('light');

  await page.locator('.settings-footer').getByRole('button', { name: 'Export' }).click();
  expect(await message(page).textContent()).toBe(
    'Export failed: This action needs the Versari desktop application.',
  );
  await page.getByRole('button', { name: 'OK' }).click();

  const input = page.locator('.settings-import-input');
  await input.setInputFiles({ name: 'broken.json', mimeType: 'application/json', buffer: Buffer.from('{') });
  await expect.poll(() => message(page).textContent()).toMatch(/^Import failed: .+/);
  await page.getByRole('button', { name: 'OK' }).click();
  expect(await row(page, 'Colour Mode').locator('select').inputValue()).toBe('light');

  const good = JSON.stringify({ appearance: { theme: 'system' }, general: { language: 'de' } });
  await input.setInputFiles({ name: 'good.json', mimeType: 'application/json', buffer: Buffer.from(good) });
  // The file holds two sections only: the rest would return to its defaults, and the user is asked first.
  await expect.poll(() => message(page).textContent()).toMatch(/^This file holds only General and Appearance\./);
  await page.locator('[role="alertdialog"]').getByRole('button', { name: 'Import', exact: true }).click();
  await expect.poll(() => row(page, 'Colour Mode').locator('select').inputValue()).toBe('system');
  await page.getByText('Settings imported').waitFor();
  expect(errors).toEqual([]);
  await context.close();
});

test('Log Out with a dirty, titled song saves it first, then shows the sign-in screen', async () => {
  const { context, page, user } = await signedIn();
  await page.locator('.ysp-new-btn').first().click();
  await page.locator('#song-title-input').fill('Night Ferry');
  await page.locator('.lyrics-textarea').fill('first line\n');
  await page.getByRole('button', { name: 'Create' }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
  await page.locator('.lyrics-textarea').fill('first line\nwritten just before leaving\n');

  await openSettings(page);
  await page.getByRole('button', { name: 'Log Out' }).click();
  await page.locator('input[name="email"]').waitFor();
  const stored = service.rows<{ lyrics: string }>('SELECT lyrics FROM songs WHERE user_id = ?', user.id);
  expect(stored).toEqual([{ lyrics: 'first line\nwritten just before leaving\n' }]);
  await context.close();
});

test('Log Out with a song whose title was cleared asks first; cancelling stays signed in', async () => {
  const { context, page } = await signedIn();
  await page.locator('.ysp-new-btn').first().click();
  await page.locator('#song-title-input').fill('Lantern');
  await page.locator('.lyrics-textarea').fill('first\n');
  await page.getByRole('button', { name: 'Create' }).click();
  await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
  await page.locator('#song-title-input').fill('');
  await page.locator('.lyrics-textarea').fill('first\nsecond\n');

  await openSettings(page);
  await page.getByRole('button', { name: 'Log Out' }).click();
  await page.getByText('This song needs a title').waitFor();
  expect(await page.locator('.settings-modal').count()).toBe(0);
  await page.getByRole('button', { name: 'Enter title' }).click();
  expect(await page.locator('.lyrics-textarea').inputValue()).toBe('first\nsecond\n');
  expect(await page.locator('input[name="email"]').count()).toBe(0);
  await context.close();
});
