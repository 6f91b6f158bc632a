import { describe, expect, it } from 'vitest';

import { readImageSize } from './image-size';
import { importFile } from './import-file';
import { makeDocx } from './docx-fixtures';

const pngHeader = (width: number, height: number) => {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
};

const jpegHeader = (width: number, height: number) =>
  new Uint8Array([
    0xff,
    0xd8,
    0xff,
    0xe0,
    0x00,
    0x04,
    0x00,
    0x00,
    0xff,
    0xc0,
    0x00,
    0x11,
    0x08,
    height >> 8,
    height & 0xff,
    width >> 8,
    width & 0xff,
    3,
    0,
    0,
    0,
    0,
    0,
    0,
  ]);

const webpX = (width: number, height: number) => {
  const bytes = new Uint8Array(30);
  bytes.set(Array.from('RIFF\0\0\0\0WEBPVP8X', (c) => c.charCodeAt(0)));
  const w = width - 1;
  const h = height - 1;
  bytes.set([w & 0xff, (w >> 8) & 0xff, w >> 16, h & 0xff, (h >> 8) & 0xff, h >> 16], 24);
  return bytes;
};

describe('readImageSize', () => {
  it.each([
    ['PNG', pngHeader(1200, 400), { width: 1200, height: 400 }],
    ['JPEG', jpegHeader(640, 480), { width: 640, height: 480 }],
    ['WEBP (extended)', webpX(20_000, 3), { width: 20_000, height: 3 }],
    ['something else', new Uint8Array([1, 2, 3]), null],
  ])('%s', (_, bytes, size) => expect(readImageSize(bytes)).toEqual(size));
});

describe('importFile', () => {
  it('decodes a text file by the name it validated', async () => {
    const file = new File(['\ufeffVerse\r\n\r\n12\r\n'], 'lyrics.TXT', { type: 'text/plain' });
    expect(await importFile(file)).toEqual({ text: 'Verse\n\n12', warnings: [], method: 'text' });
  });

  it.each([
    ['notes', 'File type "(none)" is not supported.'],
    ['song..txt', 'File type "(none)" is not supported.'],
  ])('refuses %s', async (name, message) => {
    await expect(importFile(new File(['x'], name))).rejects.toThrow(message);
  });

  it.each([
    [
      'PNG',
      pngHeader(100_000, 100_000),
      'scan.png',
      'This image is too large to recognise (100000 × 100000 pixels).',
    ],
    ['PNG', pngHeader(8000, 8000), 'scan.png', 'This image is too large to recognise (8000 × 8000 pixels).'],
    ['WEBP', webpX(16_385, 10), 'scan.webp', 'This image is too large to recognise (16385 × 10 pixels).'],
  ])('refuses a %s header past the pixel caps before any engine starts', async (_, bytes, name, message) => {
    await expect(importFile(new File([bytes as BlobPart], name, { type: 'image/png' }))).rejects.toThrow(
      message,
    );
  });

  it.each([
    ['a text file', () => new File(['x'.repeat(1_000_001)], 'long.txt')],
    ['a Word document', () => new File([makeDocx(['y'.repeat(1_000_001)]) as BlobPart], 'long.docx')],
  ])('refuses %s whose text is longer than one song may be', async (_, file) => {
    await expect(importFile(file())).rejects.toThrow(
      'The text of this file is too long for one song (1,000,001 characters; the limit is 1,000,000).',
    );
  });

  it('takes a Word file of 10,000 one-line paragraphs as its lines, none joined, no gap added', async () => {
    // A stanza of four a paragraph a line, an empty paragraph after it, a line of numbers in each.
    const lines = Array.from({ length: 10_000 }, (_, i) =>
      i % 5 === 4 ? '' : i % 5 === 3 ? '5 4 3 2 1' : `Line ${i} of the long song`,
    );
    const file = new File([makeDocx(lines) as BlobPart], 'long.docx');
    expect(await importFile(file)).toEqual({
      text: lines.join('\n').trim(),
      warnings: [],
      method: 'docx',
    });
  });

  it('takes a text of exactly the song limit', async () => {
    expect((await importFile(new File(['x'.repeat(1_000_000)], 'long.md'))).text).toHaveLength(1_000_000);
  });
});
