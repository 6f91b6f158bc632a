import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { build } from 'vite';

import { serveDist } from '../tests/browser';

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
