// Connecting a storage provider in Debian's chromium: the real pop-up, the stand-in's consent page, the return
// page and the folder calls, with the harness site's return page registered as the stand-in's client.
import type { Page } from 'playwright-core';
import { beforeAll, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite({ providerStandIns: true });
const CLIENT_ID = 'harness-client';

beforeAll(async () => {
  for (const provider of ['dropbox', 'onedrive', 'google-drive'] as const) {
    await suite.service.registerProviderClient(provider, CLIENT_ID, `${suite.site.url}/oauth-callback.html`);
  }
});

/** Signs in on the stand-in's consent page as a user would, with an account of its own, and allows. */
async function allow(popup: Page): Promise<void> {
  const account = await suite.service.createUser();
  await popup.getByLabel('Email').fill(account.email);
  await popup.getByLabel('Password').fill(account.password);
  await popup.getByRole('button', { name: 'Allow' }).click();
}

async function openWithStandIns(): Promise<Page> {
  const context = await suite.browser.newContext();
  const at = (provider: string, part: string) => `${suite.service.url}/providers/${provider}/${part}`;
  await context.addInitScript(
    (storageProviders) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { storageProviders };
    },
    {
      dropbox: {
        authBase: at('dropbox', 'www'),
        tokenBase: at('dropbox', 'api'),
        apiBase: at('dropbox', 'api'),
        clientId: CLIENT_ID,
      },
      onedrive: {
        authBase: at('onedrive', 'login'),
        tokenBase: at('onedrive', 'login'),
        apiBase: at('onedrive', 'graph'),
        clientId: CLIENT_ID,
      },
      'google-drive': {
        authBase: at('google-drive', 'accounts'),
        tokenBase: at('google-drive', 'oauth2'),
        apiBase: at('google-drive', 'apis'),
        clientId: CLIENT_ID,
      },
    },
  );
  const page = await context.newPage();
  await page.goto(`${suite.site.url}/`);
  await page.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
  await page.evaluate(() => void window.harness.mountStorageAuth('acc-chromium'));
  await expect.poll(() => page.getByTestId('status-dropbox').textContent()).toBe('idle');
  return page;
}

test('"Allow" in the pop-up connects the account, the pop-up is closed, and folders can be browsed', async () => {
  const page = await openWithStandIns();
  const popupOpened = page.waitForEvent('popup');
  await page.getByTestId('connect-onedrive').click();
  const popup = await popupOpened;
  expect(await page.getByTestId('status-onedrive').textContent()).toBe('authenticating');
  const closed = popup.waitForEvent('close', { timeout: 60_000 });
  await allow(popup);
  // The page closes the pop-up as soon as the return page's message arrives.
  await closed;
  await expect.poll(() => page.getByTestId('status-onedrive').textContent()).toBe('authenticated');
  const stored = await page.evaluate(() => localStorage.getItem('vr_oauth_onedrive:acc-chromium'));
  expect(JSON.parse(stored ?? 'null')).toMatchObject({
    provider: 'onedrive',
    accessToken: expect.any(String),
  });

  const folders = await page.evaluate(async () => {
    const auth = window.harness.mountStorageAuth('acc-chromium').auth;
    // The folder calls read the token this page stored.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const hook = auth();
    if (!hook) throw new Error('hook not mounted');
    await hook.createDirectory('onedrive', 'Versari');
    await hook.createDirectory('onedrive', 'Versari/Songs #1');
    const top = await hook.listDirectories('onedrive');
    const inner = await hook.listDirectories('onedrive', 'Versari');
    await hook.deleteDirectory('onedrive', 'Versari/Songs #1');
    const after = await hook.listDirectories('onedrive', 'Versari');
    return { top: top.map((f) => f.path), inner: inner.map((f) => f.path), after: after.length };
  });
  expect(folders).toEqual({ top: ['/Versari'], inner: ['/Versari/Songs #1'], after: 0 });
  await page.context().close();
});

test('"Deny" ends in an error with the provider\'s answer, and a retry can still connect', async () => {
  const page = await openWithStandIns();
  let popupOpened = page.waitForEvent('popup');
  await page.getByTestId('connect-dropbox').click();
  let popup = await popupOpened;
  await popup.getByRole('button', { name: 'Deny' }).click();
  await expect.poll(() => page.getByTestId('status-dropbox').textContent()).toBe('error');
  expect(await page.getByTestId('error-dropbox').textContent()).toBe('Provider error: access_denied');

  popupOpened = page.waitForEvent('popup');
  await page.getByTestId('connect-dropbox').click();
  popup = await popupOpened;
  await allow(popup);
  await expect.poll(() => page.getByTestId('status-dropbox').textContent()).toBe('authenticated');
  expect(await page.getByTestId('error-dropbox').textContent()).toBe('');
  await page.context().close();
});

test('a pop-up closed by hand ends the attempt with its one text', async () => {
  const page = await openWithStandIns();
  const popupOpened = page.waitForEvent('popup');
  await page.getByTestId('connect-google-drive').click();
  const popup = await popupOpened;
  await popup.getByRole('button', { name: 'Allow' }).waitFor();
  await popup.close();
  await expect
    .poll(() => page.getByTestId('status-google-drive').textContent(), { timeout: 60_000 })
    .toBe('error');
  expect(await page.getByTestId('error-google-drive').textContent()).toBe(
    'Authorization window was closed before completing.',
  );
  await page.context().close();
});

test.each([
  {
    query: '?code=abc&state=s',
    mark: '✓',
    title: 'Connected!',
    text: 'You can close this window. Returning to Versari…',
  },
  { query: '?error=access_denied&state=s', mark: '✕', title: 'Authorization failed', text: 'access_denied' },
  { query: '', mark: '⏳', title: 'Nothing to do', text: 'No authorization code was found in this URL.' },
])(
  'the return page with "$query" shows "$title" and tells its opener',
  async ({ query, mark, title, text }) => {
    const context = await suite.browser.newContext();
    const page = await context.newPage();
    await page.goto(`${suite.site.url}/`);
    await page.evaluate(() => {
      const got: unknown[] = [];
      (globalThis as { __got?: unknown[] }).__got = got;
      window.addEventListener('message', (event) => got.push(event.data));
    });
    const popupOpened = page.waitForEvent('popup');
    await page.evaluate(
      (address) => void window.open(address, 'versari_oauth', 'popup'),
      `/oauth-callback.html${query}`,
    );
    const popup = await popupOpened;
    await popup.getByRole('heading', { name: title }).waitFor();
    expect((await popup.locator('main').innerText()).split(/\n+/)).toEqual([mark, title, text]);
    expect(await popup.title()).toBe('Connecting Versari…');
    const params = new URLSearchParams(query);
    await expect
      .poll(() => page.evaluate(() => (globalThis as { __got?: unknown[] }).__got))
      .toEqual([
        {
          type: 'VERSARI_OAUTH_CODE',
          code: params.get('code'),
          error: params.get('error'),
          state: params.get('state'),
        },
      ]);
    if (title === 'Connected!') {
      const shownAt = Date.now();
      await popup.waitForEvent('close', { timeout: 60_000 });
      expect(Date.now() - shownAt).toBeGreaterThan(1000);
    } else {
      expect(popup.isClosed()).toBe(false);
    }
    await context.close();
  },
);
