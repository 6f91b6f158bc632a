import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export const distDir = fileURLToPath(new URL('../../dist', import.meta.url));

const MIME: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.wav': 'audio/wav',
};

/** Serves the built page (or another built folder) over loopback, the way a plain browser sees it outside the host. */
export async function serveDist(root: string = distDir): Promise<{ url: string; close(): Promise<void> }> {
  const server: Server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(root, path === '/' ? 'index.html' : decodeURIComponent(path)));
    if (!file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

// Debian's chromium, headless, never a downloaded build; background traffic off since there is no network.
const chromiumOptions = (extraArgs: readonly string[] = []) => ({
  executablePath: process.env.VERSARI_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    ...extraArgs,
  ],
});

/**
 * `extraArgs` add switches for one use, such as a benchmark's frame pacing. Headless, chromium paints no scroll
 * bars unless `drawScrollbars` is set.
 */
export function launchChromium(
  extraArgs: readonly string[] = [],
  { drawScrollbars = false }: { drawScrollbars?: boolean } = {},
): Promise<Browser> {
  return chromium.launch({
    ...chromiumOptions(extraArgs),
    ...(drawScrollbars ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
  });
}

/** Chromium on a profile folder that outlives the browser: closing and launching again is a relaunch of the app. */
export function launchPersistentChromium(userDataDir: string): Promise<BrowserContext> {
  return chromium.launchPersistentContext(userDataDir, chromiumOptions());
}

/**
 * A page of a browser context of its own (its own local data, as another device) on the built page at
 * `siteUrl`, pointed at the service at `serviceUrl` and signed in as the user; `errors` gathers its uncaught
 * errors.
 */
export async function signedInPage(
  browser: Browser,
  siteUrl: string,
  serviceUrl: string,
  user: { email: string; password: string },
): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await browser.newContext();
  await context.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, serviceUrl);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${siteUrl}/`);
  await page.locator('input[name="email"]').fill(user.email);
  await page.locator('input[name="password"]').fill(user.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  return { context, page, errors };
}
