import { describe, expect, it } from 'vitest';

import { MAX_IMPORT_BYTES, sanitizeImportFileName, validateImportFile } from './validate';

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const ALLOWED = '.txt, .md, .lrc, .pdf, .docx, .jpg, .jpeg, .png, .webp, .heic';
const mismatch = (ext: string) =>
  `File contents do not match the "${ext}" extension. The file may be corrupted or misnamed.`;

describe('validateImportFile', () => {
  it.each([
    ['lyrics.TXT', [], undefined],
    ['notes', [], `File type "(none)" is not supported. Allowed: ${ALLOWED}`],
    ['song..txt', [], `File type "(none)" is not supported. Allowed: ${ALLOWED}`],
    ['song.exe', [], `File type ".exe" is not supported. Allowed: ${ALLOWED}`],
    ['scan.png', PNG, undefined],
    ['photo.jpg', PNG, mismatch('.jpg')],
    ['photo.JPEG', [0xff, 0xd8, 0xff, 0xe0], undefined],
    ['doc.pdf', ascii('%PD'), mismatch('.pdf')],
    ['doc.docx', ascii('PK\u0003\u0004'), undefined],
    ['doc.docx', ascii('PK\u0005\u0006'), mismatch('.docx')],
    ['pic.webp', ascii('RIFF\u0000\u0000\u0000\u0000WEBPVP8 '), undefined],
    ['pic.webp', ascii('RIFF\u0000\u0000\u0000\u0000WAVEfmt '), 'File does not match WEBP format.'],
    ['pic.webp', ascii('RIFF\u0000\u0000\u0000\u0000WEB'), 'File does not match WEBP format.'],
    ['pic.heic', ascii('anything'), undefined],
    ['notes.txt', PNG, undefined],
  ])('%s %j', (name, bytes, reason) => {
    expect(validateImportFile(new Uint8Array(bytes), name)).toEqual(
      reason === undefined ? { valid: true } : { valid: false, reason },
    );
  });

  it.each([
    [MAX_IMPORT_BYTES, undefined],
    [MAX_IMPORT_BYTES + 1, 'File is too large (10.0 MB). The maximum allowed size is 10 MB.'],
    [15 * 1_048_576 + 104_858, 'File is too large (15.1 MB). The maximum allowed size is 10 MB.'],
  ])('%i bytes', (size, reason) => {
    expect(validateImportFile(new Uint8Array(size), 'big.txt')).toEqual(
      reason === undefined ? { valid: true } : { valid: false, reason },
    );
  });
});

describe('sanitizeImportFileName', () => {
  it.each([
    ['a/b\\c.txt', 'a_b_c.txt'],
    ['song..txt', 'song_txt'],
    ['  ta\u0000b\u001f\u007f.md ', 'tab.md'],
  ])('%j', (input, output) => expect(sanitizeImportFileName(input)).toBe(output));
});
