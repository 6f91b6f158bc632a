// Turns one picked or dropped file into lyrics text. The Word, PDF and recognition libraries load on first use.
import type { ImportResult, OcrEngine } from './import-result';
import { readImageSize } from './image-size';
import { decodeTextFile, normalizeImportedText, sanitizeImportedText } from './text';
import {
  IMAGE_EXTENSIONS,
  MAX_IMAGE_PIXELS,
  MAX_IMAGE_SIDE,
  MAX_SONG_CHARS,
  TEXT_EXTENSIONS,
  extensionOf,
  sanitizeImportFileName,
  validateImportFile,
} from './validate';

export type { ImportResult, OcrEngine } from './import-result';

const LOW_CONFIDENCE = 0.5;

let ocrEngineRequest: Promise<OcrEngine> | null = null;

/** One engine for the page's life: every caller shares the first request, a failed one included. */
export function getOcrEngine(): Promise<OcrEngine> {
  ocrEngineRequest ??= import('./ocr').then((ocr) => ocr.createTesseractOcrEngine());
  return ocrEngineRequest;
}

export async function terminateOcrEngine(): Promise<void> {
  const request = ocrEngineRequest;
  if (!request) return;
  const engine = await request.catch(() => null);
  await engine?.terminate();
  if (ocrEngineRequest === request) ocrEngineRequest = null;
}

function checkImageSize(bytes: Uint8Array) {
  const size = readImageSize(bytes);
  if (!size) return;
  const { width, height } = size;
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS) {
    throw new Error(`This image is too large to recognise (${width} × ${height} pixels).`);
  }
}

async function recogniseImage(bytes: Uint8Array, file: File, ext: string): Promise<ImportResult> {
  checkImageSize(bytes);
  const engine = await getOcrEngine();
  let recognised: { text: string; confidence: number };
  try {
    recognised = await engine.recognize(new Blob([bytes as BlobPart], { type: file.type }), file.type);
  } catch (error) {
    if (ext === '.heic')
      throw new Error('This HEIC image could not be read. Convert it to JPG or PNG and try again.');
    throw error;
  }
  const confidence = recognised.confidence;
  const warnings =
    confidence < LOW_CONFIDENCE
      ? [
          `OCR confidence is low (${Math.round(confidence * 100)}%). Results may contain errors — please review before importing.`,
        ]
      : [];
  return {
    text: sanitizeImportedText(normalizeImportedText(recognised.text)),
    warnings,
    method: 'image-ocr',
    confidence,
  };
}

async function route(bytes: Uint8Array, file: File, ext: string): Promise<ImportResult> {
  if (TEXT_EXTENSIONS.includes(ext)) return decodeTextFile(bytes);
  if (ext === '.docx') return (await import('./docx')).extractDocx(bytes);
  if (ext === '.pdf') {
    const { extractPdf } = await import('./pdf');
    const engine = await getOcrEngine().catch(() => null);
    return extractPdf(bytes, engine);
  }
  if (IMAGE_EXTENSIONS.includes(ext)) return recogniseImage(bytes, file, ext);
  throw new Error(`Unsupported file type: ${ext}`);
}

export async function importFile(file: File): Promise<ImportResult> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const check = validateImportFile(bytes, file.name);
  if (!check.valid) throw new Error(check.reason || 'Invalid file');
  // Routed by the name that was validated.
  const result = await route(bytes, file, extensionOf(sanitizeImportFileName(file.name)));
  if (result.text.length > MAX_SONG_CHARS) {
    throw new Error(
      `The text of this file is too long for one song (${result.text.length.toLocaleString('en-US')} characters; the limit is 1,000,000).`,
    );
  }
  return result;
}
