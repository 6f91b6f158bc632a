// Raw text of a Word document, after its archive passed the guard.
import mammoth from 'mammoth';

import type { ImportResult } from './import-result';
import { normalizeImportedText, stripPageNumbers } from './text';
import { guardDocxArchive } from './zip-guard';

export async function extractDocx(bytes: Uint8Array): Promise<ImportResult> {
  guardDocxArchive(bytes);
  // Exactly the file's bytes, never the rest of a larger buffer they may sit in.
  const exact = bytes.slice().buffer;
  const extraction = await mammoth.extractRawText({ arrayBuffer: exact, buffer: exact } as never);
  return {
    text: stripPageNumbers(normalizeImportedText(extraction.value)),
    warnings: extraction.messages.filter((message) => message.type === 'warning').map((m) => m.message),
    method: 'docx',
  };
}
