// Project files at their size limit in Debian's chromium: building a bundle whose recordings bring it to just
// under 262,144,000 bytes (measured, so kept whole), and parsing a file of that size back. Each must finish within
// 15 s with the page still answering.
import { fileURLToPath } from 'node:url';

import type { buildProjectBundle, serializeProjectBundle } from '@versari/core/io/project-file/build.ts';
import type { parseProjectBundle } from '@versari/core/io/project-file/parse.ts';
import { build } from 'esbuild';

import { launchChromium } from '../tests/browser';

const TARGET_MS = 15_000;
const ENTRIES = 50;

const entry = `
import { MAX_PROJECT_BUNDLE_BYTES, buildProjectBundle, serializeProjectBundle } from '@versari/core/io/project-file/build.ts';
import { parseProjectBundle } from '@versari/core/io/project-file/parse.ts';
globalThis.projectFile = { MAX_PROJECT_BUNDLE_BYTES, buildProjectBundle, serializeProjectBundle, parseProjectBundle };
`;

interface ProjectFileApi {
  MAX_PROJECT_BUNDLE_BYTES: number;
  buildProjectBundle: typeof buildProjectBundle;
  serializeProjectBundle: typeof serializeProjectBundle;
  parseProjectBundle: typeof parseProjectBundle;
}

async function main() {
  const bundled = await build({
    stdin: { contents: entry, resolveDir: fileURLToPath(new URL('..', import.meta.url)), loader: 'ts' },
    bundle: true,
    format: 'iife',
    write: false,
    logLevel: 'silent',
  });
  const browser = await launchChromium();
  try {
    const page = await (await browser.newContext()).newPage();
    await page.setContent('<!doctype html><title>bench</title>');
    await page.addScriptTag({ content: bundled.outputFiles[0]!.text });
    const report = await page.evaluate((entries) => {
      const api = (globalThis as unknown as { projectFile: ProjectFileApi }).projectFile;
      // Base64 text of one size per entry, leaving room for everything else in the file.
      const dataLength = Math.floor((api.MAX_PROJECT_BUNDLE_BYTES - 512 * 1024) / entries / 4) * 4;
      const data = 'QUJD'.repeat(dataLength / 4);
      const input = {
        exportedAt: new Date(0).toISOString(),
        project: { name: 'Bench', type: 'album' as const },
        entries: Array.from({ length: entries }, (_, position) => ({
          position,
          song: { title: `Song ${position}`, lyrics: 'la la la\n'.repeat(200) },
          recordings: [
            {
              id: `rec_${position}`,
              label: 'Take',
              duration: 600,
              createdAt: '2026-01-01T00:00:00.000Z',
              mimeType: 'audio/webm',
              data,
            },
          ],
        })),
        includeMetadata: true,
        includeRecordings: true,
      };
      let started = performance.now();
      const built = api.buildProjectBundle(input);
      const buildMs = performance.now() - started;
      const text = api.serializeProjectBundle(built.bundle);
      started = performance.now();
      const parsed = api.parseProjectBundle(text);
      const parseMs = performance.now() - started;
      return {
        buildMs,
        parseMs,
        bytes: built.byteLength,
        kept: built.recordingsOmitted === undefined,
        parsedEntries: parsed.ok ? parsed.bundle.entries.length : parsed.error,
      };
    }, ENTRIES);
    const answering = await page.evaluate(() => 1 + 1);
    console.log(`project file: ${ENTRIES} entries, ${report.bytes} bytes (cap 262144000), in chromium`);
    for (const [name, ms] of [
      ['build_at_cap', report.buildMs],
      ['parse_at_cap', report.parseMs],
    ] as const) {
      const ok = ms < TARGET_MS;
      console.log(`${name} ms=${ms.toFixed(0)} target_ms=${TARGET_MS} ${ok ? 'ok' : 'OVER'}`);
      if (!ok) process.exitCode = 1;
    }
    if (!report.kept || report.parsedEntries !== ENTRIES || answering !== 2) {
      console.log(
        `project file bench FAILED: recordings kept ${report.kept}, parsed ${report.parsedEntries}`,
      );
      process.exitCode = 1;
    }
  } finally {
    await browser.close();
  }
}

await main();
