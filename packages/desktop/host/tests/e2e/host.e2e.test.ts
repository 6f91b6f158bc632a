// The real host, driven by WebKitWebDriver on a display of its own, talking to a real stand-in service.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import {
  appFolders,
  launchHost,
  pngSize,
  screenshotDir,
  startDisplay,
  whyHostTestsCannotRun,
  type Display,
} from './host';

const missing = whyHostTestsCannotRun();
if (missing !== null) console.warn(`Skipping the host end-to-end tests: ${missing}.`);

describe.skipIf(missing !== null)('the real host under WebKitWebDriver', () => {
  let display: Display;
  let service: TestService;

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    display = await startDisplay();
    service = await startTestService();
  });

  afterAll(async () => {
    await service?.stop();
    await display?.stop();
  });

  test('starts on its own page, shows it whole, and ends with exit 0 when the session is deleted', async () => {
    const folders = appFolders();
    const host = await launchHost({ display, folders, serviceUrl: service.url });
    try {
      expect(host.session.capabilities.browserName).toBe('Versari');
      await host.session.waitForElement('#root > *');
      expect(await host.session.url()).toMatch(/^versari:\/\/localhost\//);
      expect(await host.session.executeSync('return window.__VERSARI_CONFIG__.apiBaseUrl;')).toBe(
        service.url,
      );

      const shot = join(screenshotDir, 'host-start.png');
      await host.session.screenshot(shot);
      expect(pngSize(readFileSync(shot))).toEqual({ width: 1280, height: 800 });

      await host.session.delete();
      expect(await host.exited()).toBe(0);
    } finally {
      await host.stop();
      folders.remove();
    }
  });
});
