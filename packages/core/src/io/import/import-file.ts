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

/** Ends the shared engine; the next recognition starts a new one. */
export async function terminateOcrEngine(): Promise<void> {
  const request = ocrEngineRequest;
  if (!request) return;
  // At once: a caller meanwhile must not be handed the worker that is ending.
  ocrEngineRequest = null;
  const engine = await request.catch(() => null);
  await engine?.terminate();
}

/**
 * The engine, stopped with the signal: the worker cannot drop the page it is on, so an abandoned run ends the
 * worker itself, and the next import, not left queued behind the rest of the pages, gets a new one.
 */
function stoppable(engine: OcrEngine, signal: AbortSignal | undefined): OcrEngine {
  if (!signal) return engine;
  return {
    recognize: (image, mimeType) =>
      new Promise((resolve, reject) => {
        if (signal.aborted) {
          reject(signal.reason as Error);
          return;
        }
        const stop = () => {
          void terminateOcrEngine();
          reject(signal.reason as Error);
        };
        signal.addEventListener('abort', stop, { once: true });
        engine
          .recognize(image, mimeType)
          .then(resolve, reject)
          .finally(() => signal.removeEventListener('abort', stop));
      }),
    isAvailable: () => engine.isAvailable(),
    terminate: () => engine.terminate(),
  };
}

function checkImageSize(bytes: Uint8Array) {
  const size = readImageSize(bytes);
  if (!size) return;
  const { width, height } = size;
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS) {
    throw new Error(`This image is too large to recognise (${width} × ${height} pixels).`);
  }
}

async function recogniseImage(
  bytes: Uint8Array,
  file: File,
  ext: string,
  signal: AbortSignal | undefined,
): Promise<ImportResult> {
  checkImageSize(bytes);
  const engine = stoppable(await getOcrEngine(), signal);
  let recognised: { text: string; confidence: number };
  try {
    recognised = await engine.recognize(new Blob([bytes as BlobPart], { type: file.type }), file.type);
  } catch (error) {
    if (signal?.aborted) throw error;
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

async function route(
  bytes: Uint8Array,
  file: File,
  ext: string,
  signal: AbortSignal | undefined,
): Promise<ImportResult> {
  if (TEXT_EXTENSIONS.includes(ext)) return decodeTextFile(bytes);
  if (ext === '.docx') return (await import('./docx')).extractDocx(bytes);
  if (ext === '.pdf') {
    const { extractPdf } = await import('./pdf');
    const engine = await getOcrEngine().catch(() => null);
    signal?.throwIfAborted();
    return extractPdf(bytes, engine && stoppable(engine, signal), signal);
  }
  if (IMAGE_EXTENSIONS.includes(ext)) return recogniseImage(bytes, file, ext, signal);
  throw new Error(`Unsupported file type: ${ext}`);
}

/** With a signal, an import abandoned (the dialog closed, another file chosen) stops where it is. */
export async function importFile(file: File, signal?: AbortSignal): Promise<ImportResult> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  signal?.throwIfAborted();
  const check = validateImportFile(bytes, file.name);
  if (!check.valid) throw new Error(check.reason || 'Invalid file');
  // Routed by the name that was validated.
  const result = await route(bytes, file, extensionOf(sanitizeImportFileName(file.name)), signal);
  if (result.text.length > MAX_SONG_CHARS) {
    throw new Error(
      `The text of this file is too long for one song (${result.text.length.toLocaleString('en-US')} characters; the limit is 1,000,000).`,
    );
  }
  return result;
}
