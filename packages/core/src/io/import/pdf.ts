// Text of a PDF, page by page; pages with (almost) no text are drawn and recognised when an engine is given.
// The library's build for older engines, which the desktop window's WebKitGTK is.
import {
  GlobalWorkerOptions,
  getDocument,
  type PDFDocumentProxy,
  type PDFPageProxy,
} from 'pdfjs-dist/legacy/build/pdf.mjs';
import workerAddress from 'pdfjs-dist/legacy/build/pdf.worker.min.mjs?url';

import type { ImportResult, OcrEngine } from './import-result';
import { documentText, pageLines, type PdfTextItem, type PdfTextPage } from './pdf-lines';
import { normalizeImportedText, sanitizeImportedText, stripPageNumbers } from './text';
import { MAX_OCR_CANVAS_PIXELS, MAX_PDF_PAGES } from './validate';

const SCANNED_PAGE_CHARS = 20;
const OCR_SCALE = 2;
const LOW_CONFIDENCE = 0.5;
// The library's own files, shipped among the page's: nothing is fetched from elsewhere.
const ASSETS = '/pdfjs/';

let workerSet = false;

function setWorker() {
  if (workerSet) return;
  workerSet = true;
  try {
    GlobalWorkerOptions.workerSrc = new URL(workerAddress, globalThis.location?.href).href;
  } catch {
    GlobalWorkerOptions.workerSrc = '';
  }
}

async function openDocument(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  try {
    return await getDocument({
      // The library takes the buffer over; the caller's bytes stay as they were.
      data: bytes.slice(),
      isEvalSupported: false,
      disableAutoFetch: true,
      disableFontFace: false,
      cMapUrl: `${ASSETS}cmaps/`,
      cMapPacked: true,
      standardFontDataUrl: `${ASSETS}standard_fonts/`,
      wasmUrl: `${ASSETS}wasm/`,
      iccUrl: `${ASSETS}iccs/`,
    }).promise;
  } catch (error) {
    if (error instanceof Error && error.name === 'PasswordException') {
      throw new Error('This PDF is password-protected and cannot be imported.');
    }
    throw error;
  }
}

/**
 * The page's text items and size. The library's own getTextContent iterates its stream with "for await", which
 * WebKitGTK's streams do not support: the stream is read here by hand.
 */
async function pageText(page: PDFPageProxy): Promise<PdfTextPage> {
  const reader = (page.streamTextContent() as ReadableStream<{ items: unknown[] }>).getReader();
  const items: PdfTextItem[] = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    for (const item of value.items) items.push(textItem(item));
  }
  const { width, height } = page.getViewport({ scale: 1 });
  return { items, width, height };
}

/** A text item as the library gives it; a marked-content item or anything else is an empty one. */
function textItem(item: unknown): PdfTextItem {
  if (typeof item !== 'object' || item === null) return { str: '' };
  const { str, hasEOL, transform, height, width } = item as Record<string, unknown>;
  return {
    str: typeof str === 'string' ? str : '',
    hasEOL: hasEOL === true,
    transform:
      Array.isArray(transform) && transform.every((n) => typeof n === 'number')
        ? (transform as number[])
        : undefined,
    height: typeof height === 'number' ? height : undefined,
    width: typeof width === 'number' ? width : undefined,
  };
}

async function recognisePage(
  document: PDFDocumentProxy,
  pageNumber: number,
  engine: OcrEngine,
): Promise<{ text: string; confidence: number }> {
  const page = await document.getPage(pageNumber);
  const unscaled = page.getViewport({ scale: 1 });
  const area = unscaled.width * unscaled.height * OCR_SCALE * OCR_SCALE;
  // A huge page is drawn smaller rather than on a canvas the browser cannot hold.
  const scale =
    area > MAX_OCR_CANVAS_PIXELS
      ? Math.sqrt(MAX_OCR_CANVAS_PIXELS / (unscaled.width * unscaled.height))
      : OCR_SCALE;
  const viewport = page.getViewport({ scale });
  const canvas = globalThis.document.createElement('canvas');
  canvas.width = Math.max(1, Math.floor(viewport.width));
  canvas.height = Math.max(1, Math.floor(viewport.height));
  await page.render({ canvas, viewport }).promise;
  try {
    return await engine.recognize(canvas);
  } finally {
    canvas.width = 0;
    canvas.height = 0;
  }
}

export async function extractPdf(
  bytes: Uint8Array,
  engine?: OcrEngine | null,
  signal?: AbortSignal,
): Promise<ImportResult> {
  setWorker();
  const document = await openDocument(bytes);
  try {
    if (document.numPages > MAX_PDF_PAGES) {
      throw new Error(`This PDF has ${document.numPages} pages; at most ${MAX_PDF_PAGES} can be imported.`);
    }
    const warnings: string[] = [];
    const pages: (PdfTextPage | string)[] = [];
    let usedOcr = false;
    for (let n = 1; n <= document.numPages; n++) {
      // An abandoned import reads no further page.
      signal?.throwIfAborted();
      const text = await pageText(await document.getPage(n));
      if (pageLines(text.items).length >= SCANNED_PAGE_CHARS) {
        pages.push(text);
        continue;
      }
      if (!engine) {
        warnings.push(
          `Page ${n} appears to be a scanned image. Enable OCR or convert to a text-based PDF for better results.`,
        );
        continue;
      }
      usedOcr = true;
      const recognised = await recognisePage(document, n, engine);
      if (recognised.confidence < LOW_CONFIDENCE) {
        warnings.push(
          `Page ${n}: OCR confidence is low (${Math.round(recognised.confidence * 100)}%). Results may contain errors.`,
        );
      }
      // A drawn page has no text layer to place its lines by: its page numbers go by their content.
      pages.push(stripPageNumbers(normalizeImportedText(sanitizeImportedText(recognised.text))));
    }
    return {
      text: normalizeImportedText(documentText(pages)),
      warnings,
      method: usedOcr ? 'pdf-ocr' : 'pdf-text',
    };
  } finally {
    void document.destroy();
  }
}
