// The PDF reader over the library's real text layer, in this process: the library's worker code, loaded here,
// registers itself for the library to run in place of a worker.
import 'pdfjs-dist/legacy/build/pdf.worker.mjs';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { describe, expect, test } from 'vitest';

import { extractPdf } from './pdf';

/** A songbook of `pages` pages, a verse on each under a running header and over "Page N of M". */
async function songbook(pages: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.TimesRoman);
  for (let n = 1; n <= pages; n++) {
    const page = doc.addPage([595, 842]);
    page.drawText('Long Road — My Songbook, draft 3', { x: 70, y: 790, size: 9, font });
    verse(n).forEach((line, i) => page.drawText(line, { x: 70, y: 740 - i * 16, size: 12, font }));
    page.drawText(`Page ${n} of ${pages}`, { x: 70, y: 40, size: 9, font });
  }
  return doc.save();
}
const verse = (n: number) => [`[Verse ${n}]`, `Mile ${n} and the engine still warm`, '5 4 3 2 1'];

describe('extractPdf', () => {
  test('a songbook of 300 pages comes in whole: every verse, no header or page line, the count-down kept', async () => {
    const result = await extractPdf(await songbook(300), null);
    expect(result).toEqual({
      text: Array.from({ length: 300 }, (_, i) => verse(i + 1).join('\n')).join('\n\n'),
      warnings: [],
      method: 'pdf-text',
    });
  });

  test('a run stopped before it reads a page gives no text, only the stop', async () => {
    const run = new AbortController();
    run.abort();
    await expect(extractPdf(await songbook(300), null, run.signal)).rejects.toMatchObject({
      name: 'AbortError',
    });
  });
});
