// Text of imported files: decoding, line ends, page-number lines and the clean-up of recognised text.
import type { ImportResult } from './import-result';

export const MAX_IMPORT_CHARS = 50_000;

export function normalizeImportedText(text: string): string {
  return text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').normalize('NFC').trim();
}

export function stripPageNumbers(text: string): string {
  return text
    .replace(/^[-–—]?\s*\d+\s*[-–—]?\s*$/gm, '')
    .replace(/^\s*page\s+\d+\s*(of|\/)\s*\d+\s*$/gim, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

export function sanitizeImportedText(text: string): string {
  const clean = text
    .replace(/<[^>]{0,200}>/g, '')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, '')
    .normalize('NFC');
  if (clean.length <= MAX_IMPORT_CHARS) return clean;
  // A cut between the halves of a surrogate pair would leave half a character.
  const end = /[\ud800-\udbff]/.test(clean[MAX_IMPORT_CHARS - 1] ?? '')
    ? MAX_IMPORT_CHARS - 1
    : MAX_IMPORT_CHARS;
  return clean.slice(0, end);
}

export type TextEncodingName = 'utf-8' | 'utf-16le' | 'utf-16be';

export function detectTextEncoding(bytes: Uint8Array): TextEncodingName {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  return 'utf-8';
}

export function decodeTextFile(bytes: Uint8Array): ImportResult {
  // TextDecoder consumes the matching byte-order mark and replaces invalid sequences.
  const text = new TextDecoder(detectTextEncoding(bytes)).decode(bytes);
  return { text: normalizeImportedText(text), warnings: [], method: 'text' };
}
