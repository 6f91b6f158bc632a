import { describe, expect, it } from 'vitest';

import {
  MAX_IMPORT_CHARS,
  decodeTextFile,
  detectTextEncoding,
  normalizeImportedText,
  sanitizeImportedText,
  stripPageNumbers,
} from './text';

const utf16 = (text: string, littleEndian: boolean, mark: boolean) => {
  const out: number[] = mark ? (littleEndian ? [0xff, 0xfe] : [0xfe, 0xff]) : [];
  for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
    const pair = [unit & 0xff, unit >> 8];
    out.push(...(littleEndian ? pair : pair.reverse()));
  }
  return new Uint8Array(out);
};

describe('text file encodings', () => {
  it.each([
    [
      'UTF-8 with a mark',
      new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('Café')]),
      'utf-8',
      'Café',
    ],
    ['UTF-8 without a mark', new TextEncoder().encode('Café'), 'utf-8', 'Café'],
    ['UTF-16 LE with a mark', utf16('Café\r\nline', true, true), 'utf-16le', 'Café\nline'],
    ['UTF-16 BE with a mark', utf16('Café', false, true), 'utf-16be', 'Café'],
    ['invalid UTF-8', new Uint8Array([0x61, 0xff, 0x62]), 'utf-8', 'a\ufffdb'],
  ])('%s', (_, bytes, encoding, text) => {
    expect(detectTextEncoding(bytes)).toBe(encoding);
    expect(decodeTextFile(bytes)).toEqual({ text, warnings: [], method: 'text' });
  });

  it('reads UTF-16 without a mark as UTF-8', () => {
    expect(detectTextEncoding(utf16('ab', true, false))).toBe('utf-8');
    expect(decodeTextFile(utf16('ab', true, false)).text).toBe('a\u0000b\u0000');
  });

  it('never cuts a text file, and keeps its page-number lines', () => {
    const long = `12\n${'x'.repeat(MAX_IMPORT_CHARS + 10)}`;
    expect(decodeTextFile(new TextEncoder().encode(long)).text).toBe(long);
  });
});

describe('normalizeImportedText', () => {
  it.each([
    ['a\r\nb\rc', 'a\nb\nc'],
    ['\n\n  verse\n\n', 'verse'],
    ['e\u0301', 'é'],
  ])('%j', (input, output) => expect(normalizeImportedText(input)).toBe(output));
});

describe('stripPageNumbers', () => {
  it.each([
    ['a bare number leaves its line empty', 'one\n12\ntwo', 'one\n\ntwo'],
    ['dashes round a number', 'one\n\n- 3 -\n\ntwo', 'one\n\ntwo'],
    ['em dashes', 'one\n— 7 —\ntwo', 'one\n\ntwo'],
    ['page n of m', 'one\n\nPage 2 of 10\n\ntwo', 'one\n\ntwo'],
    ['page n / m in any case', 'one\n  PAGE 3/10  \ntwo', 'one\n\ntwo'],
    ['blank-line runs', 'one\n\n\n\n\ntwo', 'one\n\ntwo'],
    ['a numbered label stays', 'Verse 2\nline', 'Verse 2\nline'],
    ['a line starting with a year stays', '1999 was a year', '1999 was a year'],
    ['numbers at the ends go', '1\nverse\n2', 'verse'],
  ])('%s', (_, input, output) => expect(stripPageNumbers(input)).toBe(output));
});

describe('sanitizeImportedText', () => {
  it.each([
    ['bold tags round a word', 'a <b>word</b> here', 'a word here'],
    ['a lone "<"', 'x < y and more', 'x < y and more'],
    ['a "<" with ">" past 200 characters', `<${'a'.repeat(201)}>`, `<${'a'.repeat(201)}>`],
    ['a "<" with ">" at 200 characters', `<${'a'.repeat(200)}>`, ''],
    [
      'control characters, not tab and line ends',
      'a\u0000b\u0007c\u000bd\u001fe\u007ff\tg\nh\ri',
      'abcdef\tg\nh\ri',
    ],
    ['composed to NFC', 'e\u0301', 'é'],
  ])('%s', (_, input, output) => expect(sanitizeImportedText(input)).toBe(output));

  it('cuts to 50,000 code units and never between the halves of a pair', () => {
    expect(sanitizeImportedText('x'.repeat(60_000))).toHaveLength(MAX_IMPORT_CHARS);
    const split = `${'x'.repeat(MAX_IMPORT_CHARS - 1)}😀tail`;
    const cut = sanitizeImportedText(split);
    expect(cut).toBe('x'.repeat(MAX_IMPORT_CHARS - 1));
    expect(sanitizeImportedText(`${'x'.repeat(MAX_IMPORT_CHARS - 2)}😀tail`)).toHaveLength(MAX_IMPORT_CHARS);
  });
});
