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
  patch: Parameters<typeof window.harness.mountEditor>[2] = {},
): Promise<Page> {
  const page = await suite.open(context);
  await page.evaluate(
    async ({ token, accountId, target, patch }) => {
      const { api, storage } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      window.harness.mountEditor(account, target, patch);
    },
    { token: user.token, accountId: user.id, target, patch },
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

test('the editor variables style the text area: font, wrapping, tab width, caret', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext();
  const page = await openEditor(
    context,
    user,
    { create: { title: 'Wide Lines', lyrics: '' } },
    {
      editor: {
        wordWrap: false,
        tabWidth: 4,
        cursorColorMode: 'custom',
        cursorColor: '#ff8800',
        fontLigatures: true,
      },
    },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  const style = await area.evaluate((element) => {
    const computed = getComputedStyle(element);
    return {
      fontSize: computed.fontSize,
      lineHeight: computed.lineHeight,
      whiteSpace: computed.whiteSpace,
      overflowX: computed.overflowX,
      tabSize: computed.tabSize,
      caretColor: computed.caretColor,
      ligatures: computed.fontVariantLigatures,
    };
  });
  expect(style).toEqual({
    fontSize: '16px',
    lineHeight: '27.2px',
    whiteSpace: 'pre',
    overflowX: 'auto',
    tabSize: '4',
    caretColor: 'rgb(255, 136, 0)',
    ligatures: 'normal',
  });
  await context.close();
});

test('on the system theme the caret follows the colour scheme as it changes', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ colorScheme: 'dark' });
  const page = await openEditor(
    context,
    user,
    { create: { title: 'Day and Night', lyrics: '' } },
    { appearance: { theme: 'system' } },
  );
  await page.getByRole('button', { name: 'Create test song' }).click();
  const area = page.getByRole('textbox', { name: 'Lyrics editor' });
  await area.waitFor();
  const caret = () => area.evaluate((element) => getComputedStyle(element).caretColor);
  // White on the dark background, ink on the light theme's white one.
  expect(await caret()).toBe('rgb(255, 255, 255)');
  await page.emulateMedia({ colorScheme: 'light' });
  await expect.poll(caret).toBe('rgb(26, 26, 46)');
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect.poll(caret).toBe('rgb(255, 255, 255)');
  await context.close();
});
