import { strToU8 } from 'fflate';
import { describe, expect, it } from 'vitest';

import { extractDocx } from './docx';
import { deflatedEntry, documentXml, makeDocx, makeDocxBomb, writeZip } from './docx-fixtures';
import { DOCX_DAMAGED, DOCX_TOO_BIG, guardDocxArchive } from './zip-guard';

describe('extractDocx', () => {
  it('gives the paragraphs, a line of numbers among them: page numbers live in footers, never read', async () => {
    const docx = makeDocx(['[Verse 1]', 'First line', '- 3 -', '5 4 3 2 1', '12', 'Page 2 of 10', 'Verse 2']);
    const result = await extractDocx(docx);
    expect(result.method).toBe('docx');
    expect(result.warnings).toEqual([]);
    expect(result.text).toBe('[Verse 1]\nFirst line\n- 3 -\n5 4 3 2 1\n12\nPage 2 of 10\nVerse 2');
  });

  it('keeps a lyric sheet of a paragraph a line together, an empty paragraph as the gap between sections', async () => {
    const sheet = [
      '[Verse 1]',
      'Paper boats on silver streams',
      'Sailing off to find my dreams',
      '',
      '[Chorus]',
      'Hold on',
    ];
    expect((await extractDocx(makeDocx(sheet))).text).toBe(
      '[Verse 1]\nPaper boats on silver streams\nSailing off to find my dreams\n\n[Chorus]\nHold on',
    );
  });

  it.each([
    [
      'a stanza a paragraph, its lines broken inside it',
      ['[Verse 1]\nOne\nTwo', '', '[Chorus]\nHold on'],
      '[Verse 1]\nOne\nTwo\n\n[Chorus]\nHold on',
    ],
    ['a break at the paragraph’s end', ['One\n', 'Two'], 'One\n\nTwo'],
    [
      'stanzas as paragraphs with line breaks and no empty paragraph between',
      ['One\nTwo', 'Three\nFour', 'Five'],
      'One\nTwo\n\nThree\nFour\n\nFive',
    ],
    ['one-line paragraphs, two empty ones between', ['One', 'Two', '', '', 'Three'], 'One\nTwo\n\nThree'],
    ['text that looks like markup', ['<b> & "quoted"\nnext'], '<b> & "quoted"\nnext'],
  ])('keeps %s', async (_name, paragraphs, text) => {
    expect((await extractDocx(makeDocx(paragraphs))).text).toBe(text);
  });

  it('says nothing of a paragraph style the conversion does not know', async () => {
    const result = await extractDocx(makeDocx(['One\nTwo'], 'LyricStanza'));
    expect(result).toMatchObject({ text: 'One\nTwo', warnings: [] });
  });

  it('reads only the file, not the rest of the buffer it sits in', async () => {
    const docx = makeDocx(['Only this']);
    const host = new Uint8Array(docx.length + 100);
    host.set(docx, 50);
    expect((await extractDocx(host.subarray(50, 50 + docx.length))).text).toBe('Only this');
  });

  it('takes an archive written entry by entry', async () => {
    const docx = writeZip([
      deflatedEntry('_rels/.rels', makeDocxRelsOnly()),
      deflatedEntry('word/document.xml', strToU8(documentXml(['Hand made']))),
    ]);
    expect((await extractDocx(docx)).text).toBe('Hand made');
  });
});

function makeDocxRelsOnly(): Uint8Array {
  return strToU8(`<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>`);
}

describe('the archive guard', () => {
  const good = makeDocx(['a line']);
  const noDocument = writeZip([deflatedEntry('word/other.xml', strToU8('<x/>'))]);
  const encrypted = (() => {
    const zip = writeZip([deflatedEntry('word/document.xml', strToU8(documentXml(['x'])))]);
    const dir = findSignature(zip, 0x02014b50);
    zip[dir + 8] = 1;
    return zip;
  })();
  const zip64 = (() => {
    const zip = writeZip([deflatedEntry('word/document.xml', strToU8(documentXml(['x'])))]);
    const dir = findSignature(zip, 0x02014b50);
    new DataView(zip.buffer).setUint32(dir + 24, 0xffffffff, true);
    return zip;
  })();
  const tooMany = writeZip([
    deflatedEntry('word/document.xml', strToU8(documentXml(['x']))),
    { ...deflatedEntry('word/media/a.bin', strToU8('a')), copies: 1000 },
  ]);
  const brokenStream = (() => {
    const entry = deflatedEntry('word/document.xml', strToU8(documentXml(['x'.repeat(500)])));
    return writeZip([{ ...entry, data: entry.data.subarray(0, entry.data.length - 8) }]);
  })();

  it.each([
    ['truncated', good.subarray(0, good.length - 30)],
    ['cut in the middle', good.subarray(0, good.length >> 1)],
    ['not a zip after its signature', strToU8('PK\u0003\u0004 plain text after the signature')],
    ['without word/document.xml', noDocument],
    ['encrypted', encrypted],
    ['ZIP64 sizes', zip64],
    ['over 1,000 entries', tooMany],
    ['a deflate stream that ends early', brokenStream],
  ])('refuses an archive %s as damaged', async (_, bytes) => {
    expect(() => guardDocxArchive(bytes)).toThrow(DOCX_DAMAGED);
    await expect(extractDocx(bytes)).rejects.toThrow(DOCX_DAMAGED);
  });

  it.each([
    ['honest', false],
    ['lying', true],
  ])('refuses a small document unpacking to 1 GiB with %s sizes, memory staying flat', async (_, lying) => {
    const bomb = makeDocxBomb(1024, lying);
    expect(bomb.length).toBeLessThan(100 * 1024);
    const before = process.memoryUsage().rss;
    await expect(extractDocx(bomb)).rejects.toThrow(DOCX_TOO_BIG);
    expect(process.memoryUsage().rss - before).toBeLessThan(256 * 1024 * 1024);
  });

  it('accepts a document unpacking to half the cap', () => {
    expect(() => guardDocxArchive(makeDocxBomb(32, false))).not.toThrow();
  });
});

function findSignature(bytes: Uint8Array, signature: number): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; at + 4 <= bytes.length; at++) if (view.getUint32(at, true) === signature) return at;
  throw new Error('no such record');
}
