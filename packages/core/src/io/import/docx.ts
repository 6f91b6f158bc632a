// The text of a Word document as lyrics, after its archive passed the guard.
import mammoth from 'mammoth';

import type { ImportResult } from './import-result';
import { normalizeImportedText } from './text';
import { guardDocxArchive } from './zip-guard';

const ENTITIES: Record<string, string> = {
  '&amp;': '&',
  '&lt;': '<',
  '&gt;': '>',
  '&quot;': '"',
  '&#39;': "'",
};
const unescapeHtml = (text: string) => text.replace(/&(?:amp|lt|gt|quot|#39);/g, (e) => ENTITIES[e] ?? e);

/**
 * The song's lines from the document's HTML: a lyric sheet has a paragraph a line, and its empty paragraphs are
 * the gaps between sections; or a stanza a paragraph with line breaks in it, set apart by paragraph spacing
 * rather than empty paragraphs, so the end of such a paragraph is a gap between sections. A list item or a table
 * cell's paragraph is a line too.
 */
export function docxLines(html: string): string {
  const lines: string[] = [];
  let line = '';
  const endParagraph = () => {
    lines.push(line);
    if (line.includes('\n')) lines.push('');
    line = '';
  };
  for (const [token] of html.matchAll(/<[^>]*>|[^<]+/g)) {
    if (!token.startsWith('<')) {
      line += unescapeHtml(token);
      continue;
    }
    const tag = /^<(\/?)([a-z0-9]+)/i.exec(token);
    const [closing, name] = [tag?.[1] === '/', tag?.[2]?.toLowerCase() ?? ''];
    if (name === 'br') {
      line += '\n';
    } else if (!closing && /^(p|h[1-6]|li|ul|ol)$/.test(name)) {
      // A nested list starts inside an item whose own text is a line already.
      if (line !== '') lines.push(line);
      line = '';
    } else if (closing && /^(p|h[1-6])$/.test(name)) {
      endParagraph();
    } else if (closing && name === 'li') {
      if (line !== '') lines.push(line);
      line = '';
    }
  }
  if (line !== '') lines.push(line);
  // A stanza's own gap and an empty paragraph after it are one gap, as are several empty paragraphs.
  return lines.join('\n').replace(/\n{3,}/g, '\n\n');
}

// The HTML names the document's styles; that a style has no HTML of its own says nothing about its text.
const isStyleNotice = (message: string) => /^Unrecognised \w+ style: /.test(message);

export async function extractDocx(bytes: Uint8Array): Promise<ImportResult> {
  guardDocxArchive(bytes);
  // Exactly the file's bytes, never the rest of a larger buffer they may sit in.
  const exact = bytes.slice().buffer;
  const extraction = await mammoth.convertToHtml({ arrayBuffer: exact, buffer: exact } as never, {
    ignoreEmptyParagraphs: false,
    // Pictures are no lyrics: they are not read at all.
    convertImage: mammoth.images.imgElement(() => Promise.resolve({ src: '' })),
  });
  return {
    // Page numbers live in the footers, which are never read: a line of numbers in the body is a lyric.
    text: normalizeImportedText(docxLines(extraction.value)),
    warnings: extraction.messages
      .filter((message) => message.type === 'warning' && !isStyleNotice(message.message))
      .map((m) => m.message),
    method: 'docx',
  };
}
