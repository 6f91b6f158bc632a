// The Recording & Audio page on chromium's generated media devices, and the Sync & Backup page connecting a
// provider's stand-in through the real pop-up and choosing a folder made there.
import type { Page } from 'playwright-core';
import { beforeAll, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite({ providerStandIns: true }, [
  '--use-fake-device-for-media-stream',
  '--use-fake-ui-for-media-stream',
]);
const CLIENT_ID = 'harness-settings';

beforeAll(async () => {
  await suite.service.registerProviderClient('dropbox', CLIENT_ID, `${suite.site.url}/oauth-callback.html`);
});

async function openPage(page: 'recording' | 'sync') {
  const context = await suite.browser.newContext();
  const at = (part: string) => `${suite.service.url}/providers/dropbox/${part}`;
  await context.addInitScript(
    (storageProviders) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { storageProviders };
    },
    { dropbox: { authBase: at('www'), tokenBase: at('api'), apiBase: at('api'), clientId: CLIENT_ID } },
  );
  const tab = await context.newPage();
  const consoleErrors: string[] = [];
  tab.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  await tab.goto(`${suite.site.url}/`);
  await tab.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
  await tab.evaluate((which) => window.harness.settingsPages.mount(which), page);
  return { tab, consoleErrors };
}

const row = (label: string) =>
  `.setting-row:has(> .setting-row-label-block > .setting-row-label:text-is("${label}"))`;

/** The connection row as a reader meets it: its text, and the room between neighbours on one line. */
const connectionRow = (tab: Page) =>
  tab.locator(`${row('Connection')} .cloud-auth-row`).evaluate((element: HTMLElement) => {
    const parts = [...element.children].map((child) => child.getBoundingClientRect());
    const gaps = parts.slice(1).flatMap((box, i) => {
      const before = parts[i]!;
      // Only neighbours that share a line can touch.
      return box.top < before.bottom && before.top < box.bottom ? [Math.round(box.left - before.right)] : [];
    });
    return { text: element.innerText, gaps };
  });

test('the generated microphones are listed by name; outside the host there is no processor report', async () => {
  const { tab, consoleErrors } = await openPage('recording');
  const select = tab.locator(`${row('Microphone')} select`);
  await expect
    .poll(async () => (await select.locator('option').allTextContents()).length, { timeout: 60_000 })
    .toBeGreaterThan(1);
  const options = await select.locator('option').allTextContents();
  console.info(`chromium lists: ${JSON.stringify(options)}`);
  expect(options[0]).toBe('System Default');
  expect(options[1]).toMatch(/ \(default\)$/);
  expect(options.filter((o) => /^Microphone \d/.test(o))).toEqual([]);
  await expect.poll(() => consoleErrors.some((e) => e.startsWith('Failed to get hardware info:'))).toBe(true);
  expect(await tab.locator('.settings-hardware-row').count()).toBe(0);
  await tab.context().close();
});

test('choosing Dropbox opens its pop-up; "Allow" connects, and a folder made there is chosen', async () => {
  const { tab } = await openPage('sync');
  const popupOpened = tab.waitForEvent('popup');
  await tab.locator(`${row('Backup Provider')} select`).selectOption('dropbox');
  const popup = await popupOpened;
  // The stand-in's drive is the account's that signs in there.
  const account = await suite.service.createUser();
  await popup.getByLabel('Email').fill(account.email);
  await popup.getByLabel('Password').fill(account.password);
  await popup.getByRole('button', { name: 'Allow' }).click();
  await tab.locator(row('Connection')).getByText('Connected').waitFor({ timeout: 60_000 });
  const connected = await connectionRow(tab);
  expect(connected.text).not.toContain('ConnectedDisconnect');
  expect(connected.text).toMatch(/Connected\s+Disconnect/);
  expect(
    connected.gaps.every((gap) => gap >= 4),
    JSON.stringify(connected.gaps),
  ).toBe(true);

  await tab.locator('.folder-picker-trigger').click();
  await tab.getByText('No folders found').waitFor();
  await tab.getByRole('button', { name: 'New Folder' }).click();
  await tab.locator('.folder-picker-new-folder-input').fill('Versari Backups');
  await tab.getByRole('button', { name: 'Create', exact: true }).click();
  await tab.locator('.folder-picker-item', { hasText: 'Versari Backups' }).click();
  await tab.getByRole('button', { name: 'Select "Versari Backups"' }).click();
  await expect
    .poll(() => tab.evaluate(() => window.harness.settingsPages.shown().sync))
    .toMatchObject({ backupProvider: 'dropbox', backupLocationPath: 'Versari Backups' });
  await tab.context().close();
});

test('a pop-up closed by hand: the row reads "Error", the reason and "Retry" apart', async () => {
  const { tab } = await openPage('sync');
  const popupOpened = tab.waitForEvent('popup');
  await tab.locator(`${row('Backup Provider')} select`).selectOption('dropbox');
  await (await popupOpened).close();
  await tab
    .locator(row('Connection'))
    .getByText('Authorization window was closed before completing.')
    .waitFor();
  const failed = await connectionRow(tab);
  expect(failed.text).toMatch(/Error\s+Authorization window was closed before completing\.\s+Retry/);
  expect(
    failed.gaps.every((gap) => gap >= 4),
    JSON.stringify(failed.gaps),
  ).toBe(true);
  await tab.context().close();
});
