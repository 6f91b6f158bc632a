// The layout at the ends of what the settings allow, in chromium on the shipped page against a real service: the
// smallest and largest interface fonts and the smallest window. The editor header with the AI panel beside it,
// the Lexiloom results, and the Sync & Backup page with the cloud folder picker open keep every control and
// label in view, whole and readable, with no sideways scrolling and no scroll bar beside another.
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { defaultPreferences } from '@versari/core/prefs/schema.ts';
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { distDir, launchChromium, serveDist } from './browser';
import { layoutFaults, twoFrames } from './layout';

let browser: Browser;
let site: Awaited<ReturnType<typeof serveDist>>;
let endpoint: FakeAiEndpoint;
let service: TestService;
const CLIENT_ID = 'layout-tests';

const SONG = [
  '[Verse 1]',
  'A line that runs on and on across the whole width of the page without a break in sight',
  '',
  '[Chorus]',
  'Hold on, hold on',
].join('\n');

beforeAll(async () => {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error(`The built page is missing at ${distDir}; run 'make build' first.`);
  }
  endpoint = await startFakeAiEndpoint({ kind: 'content', content: SONG });
  [site, service, browser] = await Promise.all([
    serveDist(),
    startTestService({
      ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 },
      providerStandIns: true,
    }),
    launchChromium(),
  ]);
  await service.registerProviderClient('dropbox', CLIENT_ID, `${site.url}/oauth-callback.html`);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop(), endpoint?.stop()]);
});

async function signedIn(viewport: { width: number; height: number }, uiFontSize: number): Promise<Page> {
  const user = await service.createUser();
  const settings = defaultPreferences();
  settings.appearance.uiFontSize = uiFontSize;
  await service.client({ token: user.token }).user.updatePreferences.mutate(settings);
  const context = await browser.newContext({ viewport });
  const at = (part: string) => `${service.url}/providers/dropbox/${part}`;
  await context.addInitScript(
    ({ apiBaseUrl, storageProviders }) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl, storageProviders };
    },
    {
      apiBaseUrl: service.url,
      storageProviders: {
        dropbox: { authBase: at('www'), tokenBase: at('api'), apiBase: at('api'), clientId: CLIENT_ID },
      },
    },
  );
  const page = await context.newPage();
  await page.goto(`${site.url}/`);
  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect
    .poll(() => page.locator('.app-container').evaluate((e) => getComputedStyle(e).fontSize))
    .toBe(`${uiFontSize}px`);
  return page;
}

const row = (page: Page, label: string) =>
  page.locator('.setting-row', {
    has: page.locator('.setting-row-label', { hasText: new RegExp(`^${label}$`) }),
  });

/** Each screen is opened from the songs home and names the parts of the window it lays out. */
const screens: [string, (page: Page) => Promise<readonly string[]>][] = [
  [
    'the editor header and the AI panel with every box open',
    async (page) => {
      await page.locator('.ysp-new-btn').first().click();
      await page.getByRole('textbox', { name: 'Song title' }).fill('A title long enough to need its room');
      await page.getByRole('textbox', { name: 'Lyrics editor' }).fill('[Verse 1]\nfirst');
      await page.getByRole('button', { name: 'Create' }).click();
      await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
      const title = page.getByRole('textbox', { name: 'Song title' });
      expect(
        await title.evaluate((field) => ({
          width: field.scrollWidth <= field.clientWidth + 1,
          height: field.scrollHeight <= field.clientHeight + 1,
        })),
        'the whole title is in view',
      ).toEqual({ width: true, height: true });
      await page.getByRole('tab', { name: 'AI' }).click();
      for (const title of ['🎵 Generate Section', '⭐ Full Song', '📝 Feedback', '💬 Chat']) {
        const box = page.getByRole('button', { name: title, exact: true });
        if ((await box.getAttribute('aria-expanded')) === 'false') await box.click();
      }
      await page.getByRole('button', { name: 'Generate', exact: true }).click();
      await page.locator('.ai-result__text').first().waitFor();
      return ['.editor-column', '.right-panel'];
    },
  ],
  [
    'the Lexiloom results',
    async (page) => {
      await page.locator('.ysp-new-btn').first().click();
      await page.getByRole('searchbox', { name: 'Word to look up' }).fill('heart');
      await page.getByRole('button', { name: 'Rhyme result apart', exact: true }).waitFor();
      return ['.right-panel'];
    },
  ],
  [
    'Sync & Backup with a local folder, then with the cloud folder picker open',
    async (page) => {
      await page.locator('.nav-item', { hasText: 'Settings' }).click();
      await page.locator('.settings-nav-item', { hasText: 'Sync & Backup' }).click();
      await row(page, 'Backup Provider').locator('select').selectOption('local');
      await page.locator('.local-folder-picker-browse').waitFor();
      const local = await layoutFaults(page, ['.settings-modal']);
      const popupOpened = page.waitForEvent('popup');
      await row(page, 'Backup Provider').locator('select').selectOption('dropbox');
      const popup = await popupOpened;
      const account = await service.createUser();
      await popup.getByLabel('Email').fill(account.email);
      await popup.getByLabel('Password').fill(account.password);
      await popup.getByRole('button', { name: 'Allow' }).click();
      await row(page, 'Connection').getByText('Connected').waitFor();
      await page.locator('.folder-picker-trigger').click();
      await page.getByRole('button', { name: 'New Folder' }).click();
      await page.locator('.folder-picker-new-folder-input').fill('Versari Backups of the Whole Year');
      await page.getByRole('button', { name: 'Create', exact: true }).click();
      await page.locator('.folder-picker-item', { hasText: 'Versari Backups of the Whole Year' }).click();
      await page.getByRole('button', { name: 'Select "Versari Backups of the Whole Year"' }).waitFor();
      expect(local).toEqual([]);
      return ['.settings-modal'];
    },
  ],
];

const sizes = [
  { name: 'the largest interface font', viewport: { width: 1280, height: 800 }, uiFontSize: 24 },
  { name: 'the smallest window', viewport: { width: 800, height: 600 }, uiFontSize: 14 },
  { name: 'the smallest window and font', viewport: { width: 800, height: 600 }, uiFontSize: 11 },
  { name: 'the smallest window and largest font', viewport: { width: 800, height: 600 }, uiFontSize: 24 },
];

test.each(sizes.flatMap((size) => screens.map(([screen, open]) => ({ ...size, screen, open }))))(
  'with $name: $screen',
  async ({ name, viewport, uiFontSize, screen, open }) => {
    const page = await signedIn(viewport, uiFontSize);
    try {
      const roots = await open(page);
      await twoFrames(page);
      if (process.env.VERSARI_SCREENSHOTS) {
        const slug = screen.replace(/[^a-z]+/gi, '-').slice(0, 30);
        const file = `layout-${slug}-${viewport.width}-${uiFontSize}.png`;
        await page.screenshot({ path: join(process.env.VERSARI_SCREENSHOTS, file) });
      }
      expect({ name, screen, faults: await layoutFaults(page, roots) }).toEqual({ name, screen, faults: [] });
    } finally {
      await page.context().close();
    }
  },
);
