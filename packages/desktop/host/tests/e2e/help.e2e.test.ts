// The help centre in the real host: the sidebar's Help opens it on the welcome article with its screenshot served
// from the page's own files, a search lists hits as it is typed, and the settings reference lists every setting.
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
import { clickText, signIn, withText } from './page-actions';
import { waitFor } from './webdriver';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host help tests: ${missing}.`);

let display: Display;
let service: TestService;

describe.skipIf(missing !== null)('the help centre in the real host', () => {
  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('Help shows the welcome article with its picture, search while typing, and the settings reference', async () => {
    const folders = appFolders();
    const user = await service.createUser();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    try {
      const { session } = host;
      await signIn(session, user);
      await clickText(session, '.sidebar .nav-item', 'Help');
      await withText(session, '.help-article__title', 'Welcome to Versari');
      const picture = await waitFor(
        'the welcome screenshot to load',
        async () => {
          const size = (await session.executeSync(
            'const img = document.querySelector(".help-screenshot img");' +
              'return img && img.complete ? [img.getAttribute("src"), img.naturalWidth, img.naturalHeight] : null;',
            [],
          )) as [string, number, number] | null;
          return size && size[1] > 0 ? size : undefined;
        },
        60_000,
      );
      expect(picture).toEqual(['/help-assets/help-center.png', 1280, 800]);
      await session.screenshot(join(screenshotDir, 'help-welcome.png'));

      await session.sendKeys(await session.findElement('.help-search'), 'tap tempo');
      const first = await withText(session, '.help-topic:first-child .help-topic__title', 'Tap tempo');
      expect(first).toBeDefined();
      await session.screenshot(join(screenshotDir, 'help-search.png'));

      await session.click(await session.findElement('.help-topic'));
      await withText(session, '.help-article__title', 'Tap tempo');
      await clickText(session, '.help-topic', 'Settings reference');
      const rows = await waitFor(
        'the settings reference rows',
        async () => {
          const count = (await session.executeSync(
            'return document.querySelectorAll(".help-settings__table tbody tr").length;',
            [],
          )) as number;
          return count > 0 ? count : undefined;
        },
        60_000,
      );
      expect(rows).toBe(193);
      await session.screenshot(join(screenshotDir, 'help-settings-reference.png'));
    } finally {
      await host.stop();
      folders.remove();
    }
  }, 240_000);
});
