// The AI tab beside the editor in the shipped page, in chromium against a real service that asks a loopback
// stand-in of a chat-completions endpoint: a generated section goes into the song on lines of its own.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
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

test('Suggest, Gen, Analyse and Generate open their boxes as their answers come, a verse numbers on from the song, and an answer for the hidden tab says where it is', async () => {
  const user = await service.createUser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(`${site.url}/`);
    await page.locator('input[name="email"]').fill(user.email);
    await page.locator('input[name="password"]').fill(user.password);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.locator('.ysp-new-btn').first().click();
    await page.getByRole('textbox', { name: 'Song title' }).fill('Numbers');
    const lyrics = page.getByRole('textbox', { name: 'Lyrics editor' });
    await lyrics.fill('[Verse 1]\none\n\n[Verse 2]\ntwo');
    await page.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => page.getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);
    await page.getByRole('tab', { name: 'AI' }).click();

    const box = (title: string) => page.getByRole('button', { name: title, exact: true });
    for (const title of ['🎵 Generate Section', '⭐ Full Song', '📝 Feedback'])
      expect(await box(title).getAttribute('aria-expanded')).toBe('false');

    // Suggest Line starts open; folded away, its answer opens it again.
    await box('✨ Suggest Line').click();
    expect(await box('✨ Suggest Line').getAttribute('aria-expanded')).toBe('false');
    endpoint.reply({ kind: 'content', content: '1. Under the bridge\n2. Over the sea' });
    await page.getByRole('button', { name: 'Suggest', exact: true }).click();
    await page.locator('.ai-suggestion').first().waitFor();
    expect(await box('✨ Suggest Line').getAttribute('aria-expanded')).toBe('true');

    endpoint.reply({ kind: 'content', content: 'Verse:\nA third one\nComes along' });
    await page.getByRole('button', { name: 'Gen', exact: true }).click();
    await page.locator('.ai-result__text').waitFor();
    expect(await box('🎵 Generate Section').getAttribute('aria-expanded')).toBe('true');
    await lyrics.evaluate((area: HTMLTextAreaElement) =>
      area.setSelectionRange(area.value.length, area.value.length),
    );
    await page.getByRole('button', { name: 'Insert into Editor' }).click();
    await expect.poll(() => lyrics.inputValue()).toContain('[Verse 3]\nA third one');
    expect((await lyrics.inputValue()).match(/\[Verse 1\]/g)).toHaveLength(1);

    endpoint.reply({ kind: 'content', content: 'Strong **imagery**.' });
    await page.getByRole('button', { name: 'Analyse', exact: true }).click();
    await page.locator('.ai-feedback').waitFor();
    expect(await box('📝 Feedback').getAttribute('aria-expanded')).toBe('true');

    // The answer arrives while another tab is chosen: a toast says where it waits, and it waits there.
    endpoint.reply({ kind: 'content', content: 'Chorus:\nLate answer', delayMs: 1500 });
    await page.getByRole('button', { name: 'Generate', exact: true }).click();
    await page.getByRole('tab', { name: 'Lexiloom' }).click();
    await page.getByText('The generated song is ready in the AI tab.').waitFor();
    await page.getByRole('tab', { name: 'AI' }).click();
    expect(await box('⭐ Full Song').getAttribute('aria-expanded')).toBe('true');
    await expect.poll(() => page.locator('.ai-result__text').last().textContent()).toContain('Late answer');
    // What the panel held before the tab changed is still there.
    expect(await page.locator('.ai-feedback').textContent()).toContain('imagery');
    expect(errors).toEqual([]);
  } finally {
    endpoint.reply({ kind: 'content', content: 'Bridge:\nHigh above the city\nWe hold on' });
    await context.close();
  }
});

test.each([
  ['the largest interface font', { width: 1280, height: 800 }, 24],
  ['the smallest window', { width: 800, height: 600 }, 14],
  ['both at once', { width: 800, height: 600 }, 24],
])(
  'with %s, the editor header and the AI panel keep every control in view and never scroll sideways',
  async (name, viewport, uiFontSize) => {
    const user = await service.createUser();
    const settings = defaultPreferences();
    settings.appearance.uiFontSize = uiFontSize;
    await service.client({ token: user.token }).user.updatePreferences.mutate(settings);
    const context = await browser.newContext({ viewport });
    await context.addInitScript((url) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
    }, service.url);
    const page = await context.newPage();
    try {
      await page.goto(`${site.url}/`);
      await page.locator('input[name="email"]').fill(user.email);
      await page.locator('input[name="password"]').fill(user.password);
      await page.getByRole('button', { name: 'Sign in', exact: true }).click();
      await expect
        .poll(() => page.locator('.app-container').evaluate((e) => getComputedStyle(e).fontSize))
        .toBe(`${uiFontSize}px`);
      await page.locator('.ysp-new-btn').first().click();
      await page.getByRole('textbox', { name: 'Song title' }).fill('A title long enough to need its room');
      await page.getByRole('tab', { name: 'AI' }).click();
      await page.getByRole('button', { name: '⭐ Full Song', exact: true }).click();
      await page.evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      const faults = await page.evaluate((width) => {
        const found: string[] = [];
        for (const label of ['Import', 'Export', 'Save', 'Create']) {
          const button = [...document.querySelectorAll<HTMLElement>('.editor-actions button')].find(
            (b) => b.textContent?.trim() === label,
          );
          if (!button) continue;
          const box = button.getBoundingClientRect();
          if (box.right > width || box.width === 0) found.push(`${label} out of view (${box.right})`);
        }
        for (const selector of ['.editor-header', '.ai-panel', '.right-panel-body']) {
          const element = document.querySelector<HTMLElement>(selector);
          if (element && element.scrollWidth > element.clientWidth + 1)
            found.push(`${selector} scrolls sideways (${element.scrollWidth} > ${element.clientWidth})`);
        }
        for (const input of document.querySelectorAll<HTMLElement>('.ai-song-inputs input')) {
          const box = input.getBoundingClientRect();
          const panel = document.querySelector('.ai-panel')!.getBoundingClientRect();
          if (box.right > panel.right + 1) found.push(`${input.getAttribute('aria-label')} leaves the panel`);
        }
        return found;
      }, viewport.width);
      if (process.env.VERSARI_SCREENSHOTS)
        await page.screenshot({
          path: join(process.env.VERSARI_SCREENSHOTS, `editor-ai-${viewport.width}-${uiFontSize}.png`),
        });
      expect({ name, faults }).toEqual({ name, faults: [] });
    } finally {
      await context.close();
    }
  },
);
