import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startTestService, type TestService, type TestServiceOptions } from '@versari/service/testing.ts';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll } from 'vitest';

import { launchChromium, serveDist } from '../tests/browser';

export interface HarnessSite {
  url: string;
  close(): Promise<void>;
}

/** Builds the harness page into a temporary folder and serves it over loopback. */
export async function serveHarness(): Promise<HarnessSite> {
  const outDir = await mkdtemp(join(tmpdir(), 'versari-harness-'));
  await build({ configFile: fileURLToPath(new URL('./vite.config.ts', import.meta.url)), build: { outDir } });
  const site = await serveDist(outDir);
  return {
    url: site.url,
    close: async () => {
      await site.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}

export interface HarnessSuite {
  browser: Browser;
  site: HarnessSite;
  service: TestService;
  /** A harness page whose client talks to the given service address (the suite's service by default). */
  open(context: BrowserContext, apiBaseUrl?: string): Promise<Page>;
}

/**
 * Starts the harness site, a fresh service and chromium for the calling test file, and stops them after it.
 * `chromiumArgs` add switches, such as chromium's generated media devices.
 */
export function harnessSuite(
  serviceOptions: TestServiceOptions = {},
  chromiumArgs: readonly string[] = [],
): HarnessSuite {
  const suite = {} as HarnessSuite;
  suite.open = async (context, apiBaseUrl = suite.service.url) => {
    const page = await context.newPage();
    await page.addInitScript((url) => {
      (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
    }, apiBaseUrl);
    await page.goto(`${suite.site.url}/`);
    await page.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
    return page;
  };
  beforeAll(async () => {
    [suite.site, suite.service, suite.browser] = await Promise.all([
      serveHarness(),
      startTestService(serviceOptions),
      launchChromium(chromiumArgs),
    ]);
  });
  afterAll(async () => {
    await suite.browser?.close();
    await Promise.all([suite.site?.close(), suite.service?.stop()]);
  });
  return suite;
}
