// Word completion and inline AI suggestions in Debian's chromium, typed with the real keyboard into the editor
// over the real service, which asks a loopback stand-in of a chat-completions endpoint.
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import type { TestServiceOptions } from '@versari/service/testing.ts';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const options: TestServiceOptions = {};
let endpoint: FakeAiEndpoint;
// Registered before the suite's own start, so the service starts with the endpoint.
beforeAll(async () => {
  endpoint = await startFakeAiEndpoint({
    kind: 'content',
    content:
      '1. Into the quiet of the night\n2. "Where the river bends"\n3. Until the morning light\n4. A fourth',
  });
  options.ai = { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 };
});
afterAll(() => endpoint?.stop());
const suite = harnessSuite(options);

test('Tab at a sentence end shows three numbered candidates and "1" puts the first on a new line; "Lov", Tab gives "Love"', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    const page = await suite.open(context);
    await page.addStyleTag({ content: '.harness-editor { width: 720px; height: 480px; }' });
    await page.evaluate(
      async ({ token, accountId }) => {
        const { api, storage } = window.harness;
        api.setAuthToken(token);
        const account = storage.openSyncAccount(accountId);
        await account.lockAcquired;
        window.harness.mountEditor(
          account,
          { create: { title: 'Inline', lyrics: '' } },
          { ai: { inlineSuggestions: true, prefetchSuggestions: false } },
        );
      },
      { token: user.token, accountId: user.id },
    );
    await page.getByRole('button', { name: 'Create test song' }).click();
    const area = page.getByRole('textbox', { name: 'Lyrics editor' });
    await area.click();
    await page.keyboard.type('I walk alone.');
    await page.keyboard.press('Tab');
    const rows = page.locator('.inline-suggestion-popover__item');
    await expect
      .poll(() => rows.allTextContents(), { timeout: 60_000 })
      .toEqual(['1.Into the quiet of the night', '2.Where the river bends', '3.Until the morning light']);
    await expect.poll(() => page.getByRole('listbox', { name: 'AI suggestion candidates' }).count()).toBe(1);
    await page.keyboard.press('1');
    await expect.poll(() => area.inputValue()).toBe('I walk alone.\nInto the quiet of the night');
    expect(await rows.count()).toBe(0);

    await page.keyboard.press('Enter');
    await page.keyboard.type('Lov');
    const words = page.getByRole('listbox', { name: 'Word suggestions' }).getByRole('option');
    await expect.poll(() => words.first().textContent(), { timeout: 60_000 }).toBe('Love');
    await page.keyboard.press('Tab');
    await expect.poll(() => area.inputValue()).toBe('I walk alone.\nInto the quiet of the night\nLove');
    expect(await words.count()).toBe(0);
  } finally {
    await context.close();
  }
});

test('Ctrl+Z takes back an accepted line, a word from the list and a Tab, one step each; Ctrl+Shift+Z puts them back', async () => {
  const user = await suite.service.createUser();
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    const page = await suite.open(context);
    await page.addStyleTag({ content: '.harness-editor { width: 720px; height: 480px; }' });
    await page.evaluate(
      async ({ token, accountId }) => {
        const { api, storage } = window.harness;
        api.setAuthToken(token);
        const account = storage.openSyncAccount(accountId);
        await account.lockAcquired;
        window.harness.mountEditor(
          account,
          { create: { title: 'Undo', lyrics: '' } },
          { ai: { inlineSuggestions: true, prefetchSuggestions: false } },
        );
      },
      { token: user.token, accountId: user.id },
    );
    await page.getByRole('button', { name: 'Create test song' }).click();
    const area = page.getByRole('textbox', { name: 'Lyrics editor' });
    const caret = () => area.evaluate((el: HTMLTextAreaElement) => el.selectionStart);
    await area.click();
    await page.keyboard.type('I walk alone.');
    await page.keyboard.press('Tab');
    await page.locator('.inline-suggestion-popover__item').first().waitFor({ timeout: 60_000 });
    await page.keyboard.press('1');
    const accepted = 'I walk alone.\nInto the quiet of the night';
    await expect.poll(() => area.inputValue()).toBe(accepted);
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe('I walk alone.');
    expect(await caret()).toBe(13);
    await page.keyboard.press('Control+Shift+z');
    expect(await area.inputValue()).toBe(accepted);

    await page.keyboard.press('Enter');
    await page.keyboard.type('Lov');
    const words = page.getByRole('listbox', { name: 'Word suggestions' }).getByRole('option');
    await expect.poll(() => words.first().textContent(), { timeout: 60_000 }).toBe('Love');
    await page.keyboard.press('Tab');
    await expect.poll(() => area.inputValue()).toBe(`${accepted}\nLove`);
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe(`${accepted}\nLov`);

    await page.keyboard.press('Home');
    await page.keyboard.press('Tab');
    await expect.poll(() => area.inputValue()).toBe(`${accepted}\n  Lov`);
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe(`${accepted}\nLov`);
    expect(await caret()).toBe(accepted.length + 1);
    await page.keyboard.press('Control+Shift+z');
    expect(await area.inputValue()).toBe(`${accepted}\n  Lov`);
  } finally {
    await context.close();
  }
});
