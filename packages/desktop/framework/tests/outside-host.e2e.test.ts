import { fileURLToPath } from 'node:url';

import { build } from 'esbuild';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { launchChromium } from '../../web/tests/browser';
import type * as Framework from '../ts/index';

// The framework's page API, bundled as the page would load it, in Debian's chromium: a browser without the host.
let browser: Browser;
let page: Page;

beforeAll(async () => {
  const bundle = await build({
    entryPoints: [fileURLToPath(new URL('../ts/index.ts', import.meta.url))],
    bundle: true,
    format: 'iife',
    globalName: 'VersariFramework',
    write: false,
  });
  browser = await launchChromium();
  page = await browser.newPage();
  await page.setContent('<!doctype html><div data-versari-drag-region><span id="t">Versari</span></div>');
  await page.addScriptTag({ content: bundle.outputFiles[0]!.text });
});

afterAll(async () => {
  await browser?.close();
});

test('outside the host the page API loads, reports no host and refuses invoke', async () => {
  const result = await page.evaluate(async () => {
    const fw = (window as unknown as { VersariFramework: typeof Framework }).VersariFramework;
    const rejection = await fw.invoke('plugin:app|version').then(
      () => 'resolved',
      (error: Error) => error.message,
    );
    const win = fw.currentWindow();
    const removeDrag = fw.installDragRegions();
    document.getElementById('t')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    removeDrag();
    return {
      inHost: fw.isInHost(),
      rejection,
      maximized: await win.isMaximized(),
      minimize: await win.minimize(),
      version: await fw.appVersion(),
      bundle: await fw.bundleType(),
      open: await fw.openUrl('https://versari.test'),
      restart: await fw.restart(),
      unlisten: typeof (await win.onCloseRequest(() => {})),
    };
  });
  expect(result).toEqual({
    inHost: false,
    rejection: 'The desktop host is not available',
    maximized: false,
    minimize: undefined,
    version: null,
    bundle: null,
    open: undefined,
    restart: undefined,
    unlisten: 'function',
  });
});
