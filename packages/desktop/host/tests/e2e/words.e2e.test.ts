// The word tools in the real host: the editor's look-up of "heart" replaced by a picked "apart" (with a
// screenshot of the popover for people to look at), a rhyme copied from the Rhyme Dictionary, and the Lexiloom
// tab's idioms of "heart" with one picked into the song (with a screenshot).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';
import { signIn, withText } from './page-actions';
import { waitFor } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host word tools tests: ${missing}.`);

let display: Display;
let service: TestService;

describe.skipIf(missing !== null)('the word tools in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('looking up "heart" and picking "apart" replaces the word; an idiom from the Lexiloom tab goes in; a rhyme is copied from the dictionary', async () => {
    const folders = appFolders();
    const user = await service.createUser();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    try {
      const { session } = host;
      await signIn(session, user);
      await session.click(await session.findElement('.ysp-new-btn'));
      const area = await session.waitForElement('.lyrics-textarea', 60_000);
      await session.sendKeys(area, 'my heart');
      // The right-click on "heart", as the text area receives it.
      await session.executeSync(
        'const area = arguments[0]; area.focus(); area.setSelectionRange(5, 5);' +
          "area.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 180 }));",
        [area],
      );
      await session.click(await withText(session, '.context-menu-item', 'Look up "heart"'));
      const apart = await withText(session, '.wlp-result-item .wlp-word', 'apart');
      await session.screenshot(join(screenshotDir, 'word-look-up.png'));
      await session.click(apart);
      const value = await waitFor('the replaced word', async () => {
        const text = await session.executeSync('return arguments[0].value;', [area]);
        return text === 'my apart' ? text : undefined;
      });
      expect(value).toBe('my apart');
      expect(await session.executeSync('return arguments[0].selectionStart;', [area])).toBe(8);

      // The Lexiloom tab beside the editor: the idioms of "heart", one picked in at the caret.
      await session.click(await session.findElement('#rp-tab-lexiloom'));
      await session.sendKeys(await session.findElement('.lxp-search-input'), 'heart');
      await session.click(await session.findElement('#lxp-tab-idioms'));
      const byHeart = await withText(session, '.lxp-phrase', 'by heart');
      await session.executeSync(
        'const area = arguments[0]; area.focus(); area.setSelectionRange(area.value.length, area.value.length);',
        [area],
      );
      await session.click(byHeart);
      const withIdiom = await waitFor('the idiom in the song', async () => {
        const text = await session.executeSync('return arguments[0].value;', [area]);
        return text === 'my apart by heart' ? text : undefined;
      });
      expect(withIdiom).toBe('my apart by heart');
      await session.screenshot(join(screenshotDir, 'lexiloom-idioms.png'));

      await session.click(await withText(session, '.nav-item', 'Rhyme Dictionary'));
      await session.sendKeys(
        await session.waitForElement('[data-testid="rhyme.search.input"]', 60_000),
        'heart',
      );
      const row = await waitFor(
        'the row of apart',
        async () => (await session.findElements('[aria-label="Rhyme result apart"]'))[0],
        60_000,
      );
      const copy = await waitFor(
        'the copy button of apart',
        async () => (await session.findElements('[aria-label="Copy apart"]'))[0],
      );
      await session.click(copy);
      const said = await waitFor('the copy feedback', async () => {
        const text = await session.executeSync(
          "return arguments[0].querySelector('.rhyme-row-sr-only').textContent;",
          [row],
        );
        return typeof text === 'string' && text !== '' ? text : undefined;
      });
      expect(said).toBe('Copied apart');
      await session.screenshot(join(screenshotDir, 'rhyme-dictionary.png'));
      await session.click(await session.findElement('.titlebar-btn--close'));
      expect(await host.exited(30_000), host.log()).toBe(0);
    } catch (error) {
      await host.session.screenshot(join(screenshotDir, 'words-failure.png')).catch(() => undefined);
      throw error;
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 240_000);
});
