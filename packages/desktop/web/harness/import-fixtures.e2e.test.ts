// The page scans of the import fixtures (scripts/make-import-fixtures) through the importer in chromium, against
// their ground truth: every line and every gap between stanzas kept, at most one blank line inside a stanza, and
// at most 1% of the characters wrong. The command line's figure, from its output kept beside the scan, is printed
// beside ours; so is the time of a page, the engine's creation (once, on the first import) apart.
import { readFileSync } from 'node:fs';

import type { ImportResult } from '@versari/core/io/import/import-result.ts';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';
import { cer, characterCount, fixture, scannedTruth, SCANS, shape, SONGS } from './scan-score';

const suite = harnessSuite();
const OCR_TIMEOUT = 300_000;

let context: BrowserContext;
let page: Page;
beforeAll(async () => {
  context = await suite.browser.newContext();
  page = await suite.open(context);
  const created = await page.evaluate(async () => {
    const importer = await window.harness.importer();
    const start = performance.now();
    await importer.getOcrEngine();
    return performance.now() - start;
  });
  console.log(`recognition engine created in ${Math.round(created)} ms`);
}, 120_000);
afterAll(async () => {
  await context?.close();
});

function importInPage(bytes: Uint8Array, name: string, type: string): Promise<ImportResult & { ms: number }> {
  return page.evaluate(
    async ({ base64, name, type }) => {
      const { importFile } = await window.harness.importer();
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const start = performance.now();
      const result = await importFile(new File([bytes], name, { type }));
      return { ...result, ms: performance.now() - start };
    },
    { base64: Buffer.from(bytes).toString('base64'), name, type },
  );
}

const scans = SONGS.flatMap((song) => SCANS.map(({ kind, file, type }) => [song, kind, file, type] as const));

describe('page scans', () => {
  test.each(scans)(
    '%s (%s): every line and stanza gap kept, at most one blank line inside a stanza',
    async (song, kind, file, type) => {
      const truth = scannedTruth(song);
      const result = await importInPage(
        new Uint8Array(readFileSync(fixture(`${song}.${file}`))),
        `${song}.${file.split('.').pop()!}`,
        type,
      );
      const got = shape(result.text);
      const want = shape(truth);
      const ours = cer(result.text, truth);
      const cli = readFileSync(fixture(`${song}.${kind}.tesseract.txt`), 'utf8');
      console.log(
        `${song} ${kind}: ${Math.round(result.ms)} ms, CER ${ours.toFixed(4)}, command line ${cer(cli, truth).toFixed(4)}`,
      );
      expect(got.map((l) => l.line)).toHaveLength(want.length);
      const inside = got.filter((l, i) => l.gap && !want[i]!.gap).length;
      expect(got.map((l, i) => (want[i]!.gap ? l.gap : true))).not.toContain(false);
      expect(inside).toBeLessThanOrEqual(1);
      // The same language data as the command line, in a later engine: one letter's case may differ ("SO we").
      expect(ours).toBeLessThanOrEqual(cer(cli, truth) + 1 / characterCount(truth));
    },
    OCR_TIMEOUT,
  );
});
