// The document importer in Debian's chromium, offline: images and scanned PDF pages recognised by the shipped
// engine and English data, PDF text through the library's worker, Word text, and the caps against hostile files.
// Every request must stay on the page's own origin or the service's.
import { makeDocx, makeDocxBomb } from '@versari/core/io/import/docx-fixtures.ts';
import type { ImportResult } from '@versari/core/io/import/import-result.ts';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();
// Recognition on a busy machine: the engine's start and a page or two of text.
const OCR_TIMEOUT = 180_000;

let context: BrowserContext;
let page: Page;
const offOrigin: string[] = [];
let drawnPng: Uint8Array;

beforeAll(async () => {
  context = await suite.browser.newContext();
  const allowed = new Set([new URL(suite.site.url).origin, new URL(suite.service.url).origin]);
  // Nothing leaves the machine: a request elsewhere is refused and fails the test.
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    if (/^(data|blob):/.test(url) || allowed.has(new URL(url).origin)) return route.fallback();
    offOrigin.push(url);
    return route.abort();
  });
  page = await suite.open(context);
  drawnPng = Buffer.from(
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 1200;
      canvas.height = 400;
      const g = canvas.getContext('2d')!;
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, canvas.width, canvas.height);
      g.fillStyle = '#000000';
      g.font = '64px sans-serif';
      g.fillText('Hold on to the night', 60, 150);
      g.fillText('We run until morning', 60, 280);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      return btoa(text);
    }),
    'base64',
  );
}, 120_000);
afterAll(async () => {
  await context?.close();
});

type Outcome = ImportResult | { error: string };

/** importFile in the page on the bytes given, answering its result or its error's message. */
function importInPage(bytes: Uint8Array, name: string, type = ''): Promise<Outcome> {
  return page.evaluate(
    async ({ base64, name, type }) => {
      const { importFile } = await window.harness.importer();
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      try {
        return await importFile(new File([bytes], name, { type }));
      } catch (error) {
        return { error: (error as Error).message };
      }
    },
    { base64: Buffer.from(bytes).toString('base64'), name, type },
  );
}

/** extractPdf without a recognition engine. */
function extractWithoutEngine(bytes: Uint8Array): Promise<ImportResult> {
  return page.evaluate(async (base64) => {
    const { extractPdf } = await window.harness.pdf();
    return extractPdf(
      Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)),
      null,
    );
  }, Buffer.from(bytes).toString('base64'));
}

async function pdfOf(pages: ({ text: string } | { image: true; size?: number } | { blank: true })[]) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const image = await doc.embedPng(drawnPng);
  for (const spec of pages) {
    if ('image' in spec) {
      const side = spec.size ?? 600;
      const pdfPage = doc.addPage([side, side]);
      const width = side * 0.9;
      const height = (width * 400) / 1200;
      pdfPage.drawImage(image, { x: side * 0.05, y: side / 2 - height / 2, width, height });
    } else {
      const pdfPage = doc.addPage([600, 400]);
      if ('text' in spec) pdfPage.drawText(spec.text, { x: 40, y: 300, size: 18, font });
    }
  }
  return doc.save();
}

const words = (text: string) => text.toLowerCase().replace(/[^a-z\s]/g, ' ');

describe('the importer in chromium', () => {
  test(
    'a drawn PNG gives its words, by the engine, with a confidence',
    async () => {
      const result = await importInPage(drawnPng, 'lyrics.png', 'image/png');
      expect(result).toMatchObject({ method: 'image-ocr', warnings: [] });
      const image = result as ImportResult;
      expect(words(image.text)).toMatch(/hold on to the night\s+we run until morning/);
      expect(image.confidence).toBeGreaterThan(0.6);
      expect(image.confidence).toBeLessThanOrEqual(1);
      expect(offOrigin).toEqual([]);
    },
    OCR_TIMEOUT,
  );

  test(
    'a text PDF is read without warnings; a page of 19 characters goes to the engine',
    async () => {
      const text = await importInPage(
        await pdfOf([{ text: 'First page of the lyrics here' }, { text: 'Second page carries on' }]),
        'song.pdf',
      );
      expect(text).toEqual({
        text: 'First page of the lyrics here\n\nSecond page carries on',
        warnings: [],
        method: 'pdf-text',
      });
      const short = await importInPage(
        await pdfOf([{ text: 'First page of the lyrics here' }, { text: 'Nineteen characters' }]),
        'short.pdf',
      );
      expect(short).toMatchObject({ method: 'pdf-ocr' });
      expect((short as ImportResult).text).toContain('First page of the lyrics here');
      expect(offOrigin).toEqual([]);
    },
    OCR_TIMEOUT,
  );

  test(
    'a scanned page is recognised; without an engine each scanned page is a warning',
    async () => {
      const scanned = await pdfOf([
        { text: 'A typed page before the scan' },
        { image: true },
        { blank: true },
      ]);
      const recognised = await importInPage(scanned, 'scan.pdf');
      expect(recognised).toMatchObject({ method: 'pdf-ocr' });
      expect(words((recognised as ImportResult).text)).toMatch(/hold on to the night/);
      expect((recognised as ImportResult).confidence).toBeUndefined();
      expect(await extractWithoutEngine(scanned)).toEqual({
        text: 'A typed page before the scan',
        warnings: [2, 3].map(
          (n) =>
            `Page ${n} appears to be a scanned image. Enable OCR or convert to a text-based PDF for better results.`,
        ),
        method: 'pdf-text',
      });
    },
    OCR_TIMEOUT,
  );

  test(
    'a scanned page of 14,400 points square is recognised on a capped canvas',
    async () => {
      const huge = await importInPage(await pdfOf([{ image: true, size: 14_400 }]), 'poster.pdf');
      expect(huge).toMatchObject({ method: 'pdf-ocr' });
      expect(words((huge as ImportResult).text)).toMatch(/night/);
    },
    OCR_TIMEOUT,
  );

  test(
    'a scanned PDF abandoned while a page is recognised: the run stops, the worker ends, the next image has a new one',
    async () => {
      const scanned = await pdfOf([{ image: true }, { image: true }, { image: true }, { image: true }]);
      const outcome = await page.evaluate(async (base64) => {
        const importer = await window.harness.importer();
        const engine = await importer.getOcrEngine();
        const { recognize, terminate } = engine;
        const started = new Promise<void>((resolve) => {
          engine.recognize = (...args) => {
            resolve();
            return recognize(...args);
          };
        });
        const ended = new Promise<void>((resolve) => {
          engine.terminate = async () => {
            resolve();
            await terminate();
          };
        });
        const run = new AbortController();
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const abandoned = importer.importFile(new File([bytes], 'scan.pdf'), run.signal).then(
          () => 'finished',
          (error: unknown) => (error as Error).name,
        );
        await started;
        run.abort();
        const stopped = await abandoned;
        // A run that went on to the end would never end the worker.
        if (stopped === 'AbortError') await ended;
        return { stopped, fresh: (await importer.getOcrEngine()) !== engine };
      }, Buffer.from(scanned).toString('base64'));
      expect(outcome).toEqual({ stopped: 'AbortError', fresh: true });
      const next = await importInPage(drawnPng, 'after.png', 'image/png');
      expect(words((next as ImportResult).text)).toMatch(/hold on to the night\s+we run until morning/);
    },
    OCR_TIMEOUT,
  );

  test('a PDF lyric sheet keeps its lines, and a wider gap between two is one blank line', async () => {
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    const sheet = doc.addPage([600, 800]);
    const lines: [string, number][] = [
      ['[Verse 1]', 740],
      ['Paper boats on silver streams', 720],
      ['Sailing off to find my dreams', 700],
      ['[Chorus]', 660],
      ['Hold on to the night', 640],
    ];
    for (const [text, y] of lines) sheet.drawText(text, { x: 40, y, size: 14, font });
    expect(await importInPage(await doc.save(), 'sheet.pdf')).toEqual({
      text: '[Verse 1]\nPaper boats on silver streams\nSailing off to find my dreams\n\n[Chorus]\nHold on to the night',
      warnings: [],
      method: 'pdf-text',
    });
  });

  test('a Word document gives its paragraphs and the line breaks inside them, a line of numbers kept', async () => {
    expect(
      await importInPage(makeDocx(['[Chorus]\nHold on', '- 2 -', '5 4 3 2 1', 'Verse 2']), 'song.docx'),
    ).toEqual({ text: '[Chorus]\nHold on\n\n- 2 -\n5 4 3 2 1\nVerse 2', warnings: [], method: 'docx' });
  });

  test.each([
    [
      'a Word document unpacking to 1 GiB',
      () => makeDocxBomb(1024, true),
      'bomb.docx',
      'This Word document unpacks to more than 64 MB and cannot be imported.',
    ],
    [
      'a damaged Word document',
      () => makeDocx(['x']).subarray(0, 40),
      'cut.docx',
      'This Word document is damaged and cannot be imported.',
    ],
    [
      'a PDF of 501 pages',
      () => pdfOf(Array.from({ length: 501 }, () => ({ blank: true as const }))),
      'long.pdf',
      'This PDF has 501 pages; at most 500 can be imported.',
    ],
    [
      'a text file longer than a song',
      () => new TextEncoder().encode('x'.repeat(1_000_001)),
      'long.txt',
      'The text of this file is too long for one song (1,000,001 characters; the limit is 1,000,000).',
    ],
  ])(
    '%s is refused with its message',
    async (_, bytes, name, message) => {
      expect(await importInPage(await bytes(), name)).toEqual({ error: message });
    },
    // The archive guard inflates 64 MiB before it stops, which a busy machine takes its time over.
    OCR_TIMEOUT,
  );
});
