// Checks a Word document's archive before the Word library unpacks it: the directory must be sound and small, and
// the entries, inflated here with their output counted and dropped, must not unpack past the cap (declared sizes
// can lie).
import { Inflate } from 'fflate';

import { MAX_DOCX_ENTRIES, MAX_DOCX_UNPACKED_BYTES } from './validate';

export const DOCX_DAMAGED = 'This Word document is damaged and cannot be imported.';
export const DOCX_TOO_BIG = 'This Word document unpacks to more than 64 MB and cannot be imported.';

const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const ZIP64_LOCATOR = 0x07064b50;
// Small input pieces keep each inflated piece small: deflate expands at most about 1,000 times.
const INFLATE_CHUNK = 4 * 1024;

class Damaged extends Error {
  constructor() {
    super(DOCX_DAMAGED);
  }
}

interface Entry {
  name: string;
  method: number;
  compressedSize: number;
  localOffset: number;
}

function findEndOfDirectory(view: DataView): number {
  // The end record is 22 bytes plus a comment of at most 65,535.
  const last = view.byteLength - 22;
  for (let at = last; at >= 0 && at >= last - 65_535; at--) {
    if (view.getUint32(at, true) === END_OF_DIRECTORY) return at;
  }
  throw new Damaged();
}

function readDirectory(bytes: Uint8Array): Entry[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndOfDirectory(view);
  if (end >= 20 && view.getUint32(end - 20, true) === ZIP64_LOCATOR) throw new Damaged();
  const count = view.getUint16(end + 10, true);
  const size = view.getUint32(end + 12, true);
  const offset = view.getUint32(end + 16, true);
  if (count === 0xffff || size === 0xffffffff || offset === 0xffffffff) throw new Damaged();
  if (count > MAX_DOCX_ENTRIES) throw new Damaged();
  if (offset + size > end) throw new Damaged();
  const decoder = new TextDecoder();
  const entries: Entry[] = [];
  let at = offset;
  for (let i = 0; i < count; i++) {
    if (at + 46 > end || view.getUint32(at, true) !== DIRECTORY_ENTRY) throw new Damaged();
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const compressedSize = view.getUint32(at + 20, true);
    const uncompressedSize = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const localOffset = view.getUint32(at + 42, true);
    if (flags & 0x1) throw new Damaged();
    if ([compressedSize, uncompressedSize, localOffset].includes(0xffffffff)) throw new Damaged();
    if (method !== 0 && method !== 8) throw new Damaged();
    const nameEnd = at + 46 + nameLength;
    if (nameEnd > end) throw new Damaged();
    entries.push({
      name: decoder.decode(bytes.subarray(at + 46, nameEnd)),
      method,
      compressedSize,
      localOffset,
    });
    at = nameEnd + extraLength + commentLength;
  }
  if (!entries.some((entry) => entry.name === 'word/document.xml')) throw new Damaged();
  return entries;
}

function entryData(bytes: Uint8Array, view: DataView, entry: Entry): Uint8Array {
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== LOCAL_HEADER) throw new Damaged();
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  if (start + entry.compressedSize > bytes.length) throw new Damaged();
  return bytes.subarray(start, start + entry.compressedSize);
}

/** Refuses a damaged archive or one that unpacks past the cap; the message is the user's. */
export function guardDocxArchive(bytes: Uint8Array): void {
  const entries = readDirectory(bytes);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let total = 0;
  for (const entry of entries) {
    const data = entryData(bytes, view, entry);
    if (entry.method === 0) {
      total += data.length;
      if (total > MAX_DOCX_UNPACKED_BYTES) throw new Error(DOCX_TOO_BIG);
      continue;
    }
    let ended = false;
    const inflate = new Inflate((chunk, final) => {
      total += chunk.length;
      if (final) ended = true;
      if (total > MAX_DOCX_UNPACKED_BYTES) throw new Error(DOCX_TOO_BIG);
    });
    try {
      for (let at = 0; at < data.length; at += INFLATE_CHUNK) {
        const end = Math.min(at + INFLATE_CHUNK, data.length);
        inflate.push(data.subarray(at, end), end === data.length);
      }
      if (data.length === 0) inflate.push(new Uint8Array(0), true);
    } catch (error) {
      if (error instanceof Error && error.message === DOCX_TOO_BIG) throw error;
      throw new Damaged();
    }
    if (!ended) throw new Damaged();
  }
}
