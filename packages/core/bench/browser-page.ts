// What the browser benchmarks share: their page built by Vite and served on loopback, and Debian's chromium.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { chromium, type Browser } from 'playwright-core';
import { build, preview } from 'vite';

export interface ServedPage {
  url: string;
  close(): Promise<void>;
}

/** Builds the page of `configFile` into a fresh folder and serves it on loopback until `close`. */
export async function servePage(configFile: string, name: string): Promise<ServedPage> {
  const outDir = await mkdtemp(join(tmpdir(), `versari-bench-${name}-`));
  try {
    await build({ configFile, build: { outDir }, logLevel: 'error' });
    const site = await preview({
      configFile,
      build: { outDir },
      preview: { host: '127.0.0.1', port: 0, open: false },
      logLevel: 'error',
    });
    return {
      url: site.resolvedUrls?.local[0]?.replace(/\/$/, '') ?? '',
      async close() {
        await new Promise<void>((resolve) => site.httpServer.close(() => resolve()));
        await rm(outDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await rm(outDir, { recursive: true, force: true });
    throw error;
  }
}

/** Debian's chromium, headless, never a downloaded build; background traffic off since there is no network. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.VERSARI_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-sync',
    ],
  });
}
