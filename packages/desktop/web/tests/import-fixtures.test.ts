// Lyric sheets made by the real tools (scripts/make-import-fixtures) against their ground truth: every line as
// written, every gap between stanzas, no running header, footer or page number, the line of numbers kept.
// The PDF text layer is read by the library as the importer reads it, in this process rather than its worker.
import { readFileSync } from 'node:fs';

import { extractDocx } from '@versari/core/io/import/docx.ts';
import { documentText, type PdfTextItem } from '@versari/core/io/import/pdf-lines.ts';
import { normalizeImportedText } from '@versari/core/io/import/text.ts';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { describe, expect, test } from 'vitest';

const fixture = (name: string) => new URL(`../harness/import-fixtures/${name}`, import.meta.url);
const songs = ['wildflower-road', 'paper-lanterns', 'paper-kites'];
const truth = (song: string) => readFileSync(fixture(`${song}.txt`), 'utf8');

async function pdfText(name: string): Promise<string> {
  const document = await getDocument({
    data: new Uint8Array(readFileSync(fixture(name))),
    isEvalSupported: false,
  }).promise;
  try {
    const pages = [];
    for (let n = 1; n <= document.numPages; n++) {
      const page = await document.getPage(n);
      const { width, height } = page.getViewport({ scale: 1 });
      pages.push({ items: (await page.getTextContent()).items as PdfTextItem[], width, height });
    }
    return normalizeImportedText(documentText(pages));
  } finally {
    await document.destroy();
  }
}

const sources: [string, (song: string) => Promise<string>][] = [
  [
    'Word by the word processor, a paragraph a line',
    async (song) => (await extractDocx(new Uint8Array(readFileSync(fixture(`${song}.writer.docx`))))).text,
  ],
  [
    'Word by the word processor, a stanza a paragraph with line breaks',
    async (song) =>
      (await extractDocx(new Uint8Array(readFileSync(fixture(`${song}.writer-stanzas.docx`))))).text,
  ],
  [
    'Word by pandoc, a stanza a paragraph with line breaks',
    async (song) => (await extractDocx(new Uint8Array(readFileSync(fixture(`${song}.pandoc.docx`))))).text,
  ],
  ['PDF, one column at 12 pt, a line wrapped by the layout', (song) => pdfText(`${song}.12pt.pdf`)],
  ['PDF with a running header and "Page N of M" over two pages', (song) => pdfText(`${song}.header.pdf`)],
  ['PDF at 28 pt over two pages, a stanza across the break', (song) => pdfText(`${song}.28pt.pdf`)],
  [
    'PDF at 26 pt over two pages, "Page N of M" in the footer alone',
    (song) => pdfText(`${song}.page-numbers.pdf`),
  ],
  ['PDF at 24 pt over two pages under a running header alone', (song) => pdfText(`${song}.title-header.pdf`)],
  [
    'PDF at 28 pt whose every page is headed by a line of the chorus',
    (song) => pdfText(`${song}.lyric-header.pdf`),
  ],
];

describe.each(sources)('%s', (_source, read) => {
  test.each(songs)('%s comes in as written', async (song) => {
    const text = await read(song);
    // Line by line first, so a failure shows the line that went wrong.
    expect(text.split('\n')).toEqual(truth(song).split('\n'));
    expect(text).not.toMatch(/My Songbook|Page \d/);
    // A header that repeats a lyric is gone, the lyric itself is not: it stands as often as the song has it.
    const hook = /^(Oh, wildflower road, take us home|Light them up, light them up|\[Verse\])$/gm;
    expect(text.match(hook)).toEqual(truth(song).match(hook));
  });
});

test('the fixtures hold what the table is about', () => {
  expect(truth('wildflower-road')).toContain('\n5 4 3 2 1\n');
  expect(truth('paper-lanterns').split('\n\n')).toHaveLength(6);
  // Section labels, the first of which opens both pages of the large type, and a line of numbers.
  expect(truth('paper-kites')).toMatch(/^\[Verse\]\n[^]*\n\[Verse\]\n[^]*\n10 9 8\n/);
});
