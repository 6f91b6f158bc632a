// The page scans of the import fixtures (scripts/make-import-fixtures) through the importer in chromium, against
// their ground truth: every line and every gap between stanzas kept, at most one blank line inside a stanza, and
// at most 1% of the characters wrong. The command line's figure, where its output was kept beside the scan, is
// printed beside ours.
import { existsSync, readFileSync } from 'node:fs';

import type { ImportResult } from '@versari/core/io/import/import-result.ts';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();
const OCR_TIMEOUT = 300_000;
const fixture = (name: string) => new URL(`./import-fixtures/${name}`, import.meta.url);

let context: BrowserContext;
let page: Page;
beforeAll(async () => {
  context = await suite.browser.newContext();
  page = await suite.open(context);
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

/** The text's lines, each with whether a blank line stands before it. */
const shape = (text: string) =>
  text
    .trim()
    .split(/\n/)
    .reduce<{ line: string; gap: boolean }[]>((lines, line, i, all) => {
      if (line.trim() !== '') lines.push({ line: line.trim(), gap: i > 0 && all[i - 1]!.trim() === '' });
      return lines;
    }, []);

function distance(a: string, b: string): number {
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++) {
      next[j] = Math.min(row[j]! + 1, next[j - 1]! + 1, row[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return row[b.length]!;
}
const characters = (text: string) =>
  shape(text)
    .map((l) => l.line)
    .join('\n');
const cer = (text: string, truth: string) =>
  distance(characters(text), characters(truth)) / characters(truth).length;

const scans = ['wildflower-road', 'paper-lanterns'].flatMap((song) =>
  ['scan', 'rotated'].map((kind) => [song, kind] as const),
);

describe('page scans', () => {
  test.each(scans)(
    '%s (%s): every line and stanza gap kept, at most one blank line inside a stanza',
    async (song, kind) => {
      // The scan is of the 12 pt page, where the layout wrapped the one long line: the picture has it as two.
      const truth = readFileSync(fixture(`${song}.txt`), 'utf8').replace(
        'let it find us there',
        'let it find us\nthere',
      );
      const result = await importInPage(
        new Uint8Array(readFileSync(fixture(`${song}.${kind}.png`))),
        `${song}.png`,
        'image/png',
      );
      const got = shape(result.text);
      const want = shape(truth);
      const ours = cer(result.text, truth);
      const cliFile = fixture(`${song}.${kind}.tesseract.txt`);
      const cli = existsSync(cliFile) ? readFileSync(cliFile, 'utf8') : '';
      console.log(
        `${song} ${kind}: ${Math.round(result.ms)} ms, CER ${ours.toFixed(4)}` +
          (cli.trim() ? `, command line ${cer(cli, truth).toFixed(4)}` : ''),
      );
      expect(got.map((l) => l.line)).toHaveLength(want.length);
      const inside = got.filter((l, i) => l.gap && !want[i]!.gap).length;
      expect(got.map((l, i) => (want[i]!.gap ? l.gap : true))).not.toContain(false);
      expect(inside).toBeLessThanOrEqual(1);
      // The command line reads "3 2 1" where this engine's data reads "321": within a line's few characters.
      expect(ours).toBeLessThanOrEqual(Math.max(cli.trim() ? cer(cli, truth) : 0, 0.01));
    },
    OCR_TIMEOUT,
  );
});
