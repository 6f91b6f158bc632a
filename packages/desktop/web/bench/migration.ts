// Migration pass in Debian's chromium: 5,000 dirty rows with 5,000 outbox entries, one read of the legacy database
// and one quarantine write, on the real IndexedDB.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'vite';

import { launchChromium, serveDist } from '../tests/browser';
import type {} from '../e2e/lifecycle/main';

const COUNT = 5000;
const RUNS = 3;
const TARGET_MS = 1000;

const outDir = await mkdtemp(join(tmpdir(), 'versari-bench-migration-'));
await build({
  configFile: fileURLToPath(new URL('../e2e/lifecycle/vite.config.ts', import.meta.url)),
  build: { outDir },
});
const site = await serveDist(outDir);
const browser = await launchChromium();
try {
  const passes: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    // A fresh context each run: an empty IndexedDB.
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${site.url}/`);
    await page.locator('#root[data-legacy="true"]').waitFor({ state: 'attached' });
    const result = await page.evaluate((count) => window.legacy.timePass(count), COUNT);
    passes.push(result.readMs + result.writeMs);
    console.log(
      `pass ${run + 1}: read ${result.readMs.toFixed(0)} ms, write ${result.writeMs.toFixed(0)} ms, ` +
        `${result.records} records`,
    );
    await context.close();
  }
  const worst = Math.max(...passes);
  console.log(
    `migration pass, ${COUNT} rows + ${COUNT} entries: worst ${worst.toFixed(0)} ms (target ${TARGET_MS} ms)`,
  );
} finally {
  await browser.close();
  await site.close();
  await rm(outDir, { recursive: true, force: true });
}
