// The AI tab beside the editor in the shipped page, in chromium against a real service that asks a loopback
// stand-in of a chat-completions endpoint: a generated section goes into the song on lines of its own.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let endpoint: FakeAiEndpoint;
let service: TestService;

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  endpoint = await startFakeAiEndpoint({
    kind: 'content',
    content: 'Bridge:\nHigh above the city\nWe hold on',
  });
  [site, service, browser] = await Promise.all([
    serveDist(),
    startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } }),
    launchChromium(),
  ]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop(), endpoint?.stop()]);
});

test('a song, the AI tab, Generate Section and Insert: the section stands on its own lines after a blank line and the song is unsaved', async () => {
  const user = await service.createUser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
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

  await page.locator('.ysp-new-btn').first().click();
  await page.getByRole('textbox', { name: 'Song title' }).fill('Morning');
  const lyrics = page.getByRole('textbox', { name: 'Lyrics editor' });
  await lyrics.fill('last line');
  await page.getByRole('button', { name: 'Create' }).click();
  await page.getByRole('button', { name: 'Save' }).waitFor();
  await expect.poll(() => page.getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);

  await page.getByRole('tab', { name: 'AI' }).click();
  await page.getByRole('button', { name: '🎵 Generate Section' }).click();
  await page.getByRole('combobox', { name: 'Section type' }).selectOption('bridge');
  await page.getByRole('button', { name: 'Gen', exact: true }).click();
  await page.locator('.ai-result__text').waitFor();
  expect(await page.locator('.ai-result__text').textContent()).toBe(
    '[Bridge]\nHigh above the city\nWe hold on',
  );
  await lyrics.evaluate((area: HTMLTextAreaElement) => area.setSelectionRange(9, 9));
  await page.getByRole('button', { name: 'Insert into Editor' }).click();
  await expect
    .poll(() => lyrics.inputValue())
    .toBe('last line\n\n[Bridge]\nHigh above the city\nWe hold on\n');
  expect(await page.getByRole('button', { name: 'Save' }).isDisabled()).toBe(false);
  // A word list the caret opened before the insertion would replace a range that no longer holds its word.
  expect(await page.getByRole('listbox', { name: 'Word suggestions' }).count()).toBe(0);
  if (process.env.VERSARI_SCREENSHOTS)
    await page.screenshot({ path: join(process.env.VERSARI_SCREENSHOTS, 'ai-panel-section.png') });
  expect(errors).toEqual([]);
  await context.close();
});
