// Word documents made for tests: a minimal real one, and archives that lie or unpack past any sane size.
import { deflateSync, strToU8, zipSync } from 'fflate';

function crc32(bytes: Uint8Array): number {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

const CONTENT_TYPES = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>`;

const RELS = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>`;

const escapeXml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** A paragraph a string; a "\n" in one is a line break inside its paragraph; `style` names a paragraph style. */
export function documentXml(paragraphs: readonly string[], style?: string): string {
  const properties = style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : '';
  const body = paragraphs
    .map(
      (p) =>
        `<w:p>${properties}<w:r>${p
          .split('\n')
          .map((part) => `<w:t xml:space="preserve">${escapeXml(part)}</w:t>`)
          .join('<w:br/>')}</w:r></w:p>`,
    )
    .join('');
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`;
}

const stylesXml = (style: string) => `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:styleId="${style}"><w:name w:val="${style}"/></w:style></w:styles>`;

/** A real .docx whose paragraphs are the given lines, all of paragraph style `style` when one is named. */
export function makeDocx(paragraphs: readonly string[], style?: string): Uint8Array {
  return zipSync({
    '[Content_Types].xml': strToU8(CONTENT_TYPES),
    '_rels/.rels': strToU8(RELS),
    'word/document.xml': strToU8(documentXml(paragraphs, style)),
    ...(style ? { 'word/styles.xml': strToU8(stylesXml(style)) } : {}),
  });
}

interface RawEntry {
  name: string;
  /** The stored bytes (already deflated when `method` is 8). */
  data: Uint8Array;
  method: 0 | 8;
  crc: number;
  size: number;
}

/**
 * A zip archive written by hand, so tests can make what no zip tool writes: several directory entries sharing one
 * local record, and sizes that lie. `copies` repeats an entry's directory record (same data, new names).
 */
export function writeZip(
  entries: readonly (RawEntry & { copies?: number; declaredSize?: number })[],
): Uint8Array {
  const parts: Uint8Array[] = [];
  const directory: Uint8Array[] = [];
  let offset = 0;
  let count = 0;
  const u16 = (view: DataView, at: number, v: number) => view.setUint16(at, v, true);
  const u32 = (view: DataView, at: number, v: number) => view.setUint32(at, v >>> 0, true);
  for (const entry of entries) {
    const name = strToU8(entry.name);
    const declared = entry.declaredSize ?? entry.size;
    const local = new Uint8Array(30 + name.length);
    const lv = new DataView(local.buffer);
    u32(lv, 0, 0x04034b50);
    u16(lv, 4, 20);
    u16(lv, 8, entry.method);
    u32(lv, 14, entry.crc);
    u32(lv, 18, entry.data.length);
    u32(lv, 22, declared);
    u16(lv, 26, name.length);
    local.set(name, 30);
    const localOffset = offset;
    parts.push(local, entry.data);
    offset += local.length + entry.data.length;
    for (let copy = 0; copy < (entry.copies ?? 1); copy++) {
      const dirName = copy === 0 ? name : strToU8(`${entry.name}.${copy}`);
      const record = new Uint8Array(46 + dirName.length);
      const dv = new DataView(record.buffer);
      u32(dv, 0, 0x02014b50);
      u16(dv, 4, 20);
      u16(dv, 6, 20);
      u16(dv, 10, entry.method);
      u32(dv, 16, entry.crc);
      u32(dv, 20, entry.data.length);
      u32(dv, 24, declared);
      u16(dv, 28, dirName.length);
      u32(dv, 42, localOffset);
      record.set(dirName, 46);
      directory.push(record);
      count++;
    }
  }
  const dirSize = directory.reduce((n, r) => n + r.length, 0);
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  u32(ev, 0, 0x06054b50);
  u16(ev, 8, count);
  u16(ev, 10, count);
  u32(ev, 12, dirSize);
  u32(ev, 16, offset);
  const all = [...parts, ...directory, end];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function deflatedEntry(name: string, content: Uint8Array): RawEntry {
  return {
    name,
    data: deflateSync(content, { level: 9 }),
    method: 8,
    crc: crc32(content),
    size: content.length,
  };
}

/**
 * A small .docx whose entries unpack to about `totalMiB` MiB: one deflated run of zeros named by many directory
 * records. `lying` declares every entry as 100 bytes.
 */
export function makeDocxBomb(totalMiB: number, lying: boolean): Uint8Array {
  const chunk = new Uint8Array(32 * 1024 * 1024);
  const copies = Math.ceil(totalMiB / 32);
  const bomb = deflatedEntry('word/media/zeros.bin', chunk);
  return writeZip([
    deflatedEntry('[Content_Types].xml', strToU8(CONTENT_TYPES)),
    deflatedEntry('_rels/.rels', strToU8(RELS)),
    deflatedEntry('word/document.xml', strToU8(documentXml(['Verse one']))),
    { ...bomb, copies, ...(lying ? { declaredSize: 100 } : {}) },
  ]);
}
