// The text of a Word document as lyrics, after its archive passed the guard.
import mammoth from 'mammoth';

import type { ImportResult } from './import-result';
import { normalizeImportedText, stripPageNumbers } from './text';
import { guardDocxArchive } from './zip-guard';

/**
 * Word's raw text, each paragraph followed by a blank line, as the song's lines: a lyric sheet has a paragraph a
 * line, and its empty paragraphs are the gaps between sections.
 */
export function docxLines(raw: string): string {
  return raw.replace(/\n\n$/, '').split('\n\n').join('\n');
}

export async function extractDocx(bytes: Uint8Array): Promise<ImportResult> {
  guardDocxArchive(bytes);
  // Exactly the file's bytes, never the rest of a larger buffer they may sit in.
  const exact = bytes.slice().buffer;
  const extraction = await mammoth.extractRawText({ arrayBuffer: exact, buffer: exact } as never);
  return {
    text: stripPageNumbers(normalizeImportedText(docxLines(extraction.value))),
    warnings: extraction.messages.filter((message) => message.type === 'warning').map((m) => m.message),
    method: 'docx',
  };
}
