// The lyrics editor in Debian's chromium over the real IndexedDB song store and the stand-in service on loopback.
import type { BrowserContext, Page } from 'playwright-core';
import type { TestUser } from '@versari/service/testing.ts';
import { expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

async function openEditor(
  context: BrowserContext,
  user: TestUser,
  target: { songId?: string; create?: { title: string; lyrics: string } },
): Promise<Page> {
  const page = await suite.open(context);
  await page.evaluate(
    async ({ token, accountId, target }) => {
      const { api, storage } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      window.harness.mountEditor(account, target);
    },
    { token: user.token, accountId: user.id, target },
  );
  return page;
}

async function serviceLyrics(user: TestUser, id: string): Promise<string | undefined> {
  const songs = await suite.service.client({ token: user.token }).song.list.query();
  return songs.find((song) => song.id === id)?.lyrics;
}

test('a saved song comes back after a reload, on the page and on the service', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext();
  const page = await openEditor(context, user, { create: { title: 'Night Drive', lyrics: '' } });
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  const songId = await page.locator('[data-song-id]').getAttribute('data-song-id');
  expect(songId).toBeTruthy();

  await area.click();
  await page.keyboard.type('city lights  ');
  await page.keyboard.press('Enter');
  await page.keyboard.type('  slow');
  await page.keyboard.press('Enter');
  await page.keyboard.type('fade');
  expect(await area.inputValue()).toBe('city lights  \n  slow\n  fade');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.locator('.save-state', { hasText: /^Saved$/ }).waitFor();
  expect(await area.inputValue()).toBe('city lights\n  slow\n  fade\n');
  await expect
    .poll(() => serviceLyrics(user, songId!), { timeout: 10_000 })
    .toBe('city lights\n  slow\n  fade\n');

  const again = await (async () => {
    await page.close();
    return openEditor(context, user, { songId: songId! });
  })();
  const reloaded = again.getByRole('textbox', { name: 'Lyrics editor' });
  await reloaded.waitFor();
  expect(await reloaded.inputValue()).toBe('city lights\n  slow\n  fade\n');
  expect(await again.locator('.song-meta').textContent()).toContain('4 words');
  await context.close();
});
