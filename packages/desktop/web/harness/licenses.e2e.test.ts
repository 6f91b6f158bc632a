// The Licenses page in Debian's chromium on the real service: the saved copy in the browser's own local storage,
// offline starts by the browser's own network switch, and a service that has stopped.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const entry = (name: string, licenseUrl?: string) => ({
  id: `npm:${name}`,
  name,
  usedFor: `Used by ${name}-parent`,
  licenseName: 'MIT',
  copyright: `Copyright (c) 2026 The ${name} authors`,
  ...(licenseUrl ? { licenseUrl } : {}),
  licenseText: `MIT License\n\nThe text of ${name}.`,
});
const LIST = [
  entry('alpha', 'https://spdx.org/licenses/MIT.html'),
  entry('beta'),
  entry('gamma', 'https://spdx.org/licenses/ISC.html'),
];

const suite = harnessSuite();
const folder = mkdtempSync(join(tmpdir(), 'versari-licenses-e2e-'));
let service: TestService;
/** The address of a service that has stopped. */
let stoppedUrl: string;

beforeAll(async () => {
  const listFile = join(folder, 'licenses.json');
  writeFileSync(listFile, JSON.stringify(LIST));
  const stopped = await startTestService();
  stoppedUrl = stopped.url;
  await stopped.stop();
  service = await startTestService({ licensesPath: listFile });
});
afterAll(async () => {
  await service?.stop();
  rmSync(folder, { recursive: true, force: true });
});

const status = (page: Page) => page.locator('.licenses-status');
const rowNames = (page: Page) => page.locator('.licenses-row-name').allTextContents();
const mount = (page: Page) => page.evaluate(() => window.harness.helpPages.mount('licenses'));

async function withContext(run: (context: BrowserContext) => Promise<void>) {
  const context = await suite.browser.newContext();
  try {
    await run(context);
  } finally {
    await context.close();
  }
}

test('first start offline: the offline line and no rows', () =>
  withContext(async (context) => {
    const page = await suite.open(context, service.url);
    await context.setOffline(true);
    await mount(page);
    await expect
      .poll(() => status(page).textContent())
      .toBe('You’re offline and no saved copy is available yet.');
    expect(await rowNames(page)).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('versari_licenses_cache'))).toBeNull();
  }));

test('after one load, a later start offline shows the saved rows and says so', () =>
  withContext(async (context) => {
    const page = await suite.open(context, service.url);
    await mount(page);
    await expect.poll(() => rowNames(page)).toEqual(['alpha', 'beta', 'gamma']);
    expect(await status(page).count()).toBe(0);
    expect(await page.locator('.licenses-note').textContent()).toBe(
      'Versari uses these third-party data sources.',
    );
    expect(await page.locator('.licenses-row-meta').first().textContent()).toBe('Used by alpha-parent · MIT');
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem('versari_licenses_cache')))
      .toBe(JSON.stringify(LIST));

    await context.setOffline(true);
    await mount(page);
    await expect
      .poll(() => status(page).textContent())
      .toBe('Showing a saved copy — couldn’t reach the latest version.');
    expect(await rowNames(page)).toEqual(['alpha', 'beta', 'gamma']);
  }));

test('a service that has stopped, with no saved copy: the failure line', () =>
  withContext(async (context) => {
    const page = await suite.open(context, stoppedUrl);
    await mount(page);
    await expect
      .poll(() => status(page).textContent(), { timeout: 30_000 })
      .toBe('Couldn’t load license information.');
    expect(await rowNames(page)).toEqual([]);
  }));

test('one row open at a time; https addresses only become links, opened without a referrer', () =>
  withContext(async (context) => {
    const page = await suite.open(context, service.url);
    await mount(page);
    await expect.poll(() => rowNames(page)).toEqual(['alpha', 'beta', 'gamma']);
    const toggles = page.locator('.licenses-row-toggle');
    const expanded = () => toggles.evaluateAll((all) => all.map((b) => b.getAttribute('aria-expanded')));

    await toggles.nth(0).click();
    expect(await expanded()).toEqual(['true', 'false', 'false']);
    const link = page.locator('.licenses-link');
    expect(await link.getAttribute('href')).toBe('https://spdx.org/licenses/MIT.html');
    expect(await link.getAttribute('target')).toBe('_blank');
    expect(await link.getAttribute('rel')).toBe('noopener noreferrer');
    const text = page.getByRole('region', { name: 'alpha license text' });
    expect(await text.textContent()).toBe('MIT License\n\nThe text of alpha.');
    expect(await text.getAttribute('tabindex')).toBe('0');
    await page.screenshot({ path: 'test-results/licenses-page-one-row-open.png', fullPage: true });

    await toggles.nth(1).click();
    expect(await expanded()).toEqual(['false', 'true', 'false']);
    expect(await page.locator('.licenses-copyright').allTextContents()).toEqual([
      'Copyright (c) 2026 The beta authors',
    ]);
    expect(await link.count()).toBe(0);

    await toggles.nth(1).click();
    expect(await expanded()).toEqual(['false', 'false', 'false']);
  }));

test('a saved copy with addresses that are not https shows them as no link', () =>
  withContext(async (context) => {
    const page = await suite.open(context, stoppedUrl);
    const saved = [
      entry('javascript', 'javascript:alert(1)'),
      entry('plain-http', 'http://example.com/licence'),
      entry('nonsense', 'not a url'),
    ];
    await page.evaluate(
      (list) => localStorage.setItem('versari_licenses_cache', JSON.stringify(list)),
      saved,
    );
    await mount(page);
    await expect.poll(() => rowNames(page)).toEqual(['javascript', 'plain-http', 'nonsense']);
    const toggles = page.locator('.licenses-row-toggle');
    for (let i = 0; i < 3; i += 1) {
      await toggles.nth(i).click();
      expect(await page.locator('.licenses-row-details').count()).toBe(1);
      expect(await page.locator('.licenses-row-details a').count()).toBe(0);
    }
    await expect
      .poll(() => status(page).textContent(), { timeout: 30_000 })
      .toBe('Showing a saved copy — couldn’t reach the latest version.');
  }));

test('the Legal page', () =>
  withContext(async (context) => {
    const page = await suite.open(context, service.url);
    await page.evaluate(() => window.harness.helpPages.mount('legal'));
    expect(await page.locator('article h3').allTextContents()).toEqual([
      'Privacy Policy',
      'Terms of Service',
    ]);
    await page.setViewportSize({ width: 900, height: 1400 });
    await page.screenshot({ path: 'test-results/legal-page.png' });
  }));
