// Which files the importer takes: extension, size and leading bytes, checked before anything is parsed.

export const IMPORT_EXTENSIONS = [
  '.txt',
  '.md',
  '.lrc',
  '.pdf',
  '.docx',
  '.jpg',
  '.jpeg',
  '.png',
  '.webp',
  '.heic',
] as const;

export const MAX_IMPORT_BYTES = 10_485_760;
/** A Word document's entries may inflate to this much in all. */
export const MAX_DOCX_UNPACKED_BYTES = 64 * 1024 * 1024;
export const MAX_DOCX_ENTRIES = 1000;
export const MAX_PDF_PAGES = 500;
/** The largest canvas a scanned page is drawn on for recognition. */
export const MAX_OCR_CANVAS_PIXELS = 16_777_216;
export const MAX_IMAGE_SIDE = 16_384;
export const MAX_IMAGE_PIXELS = 50_000_000;
/** The service keeps no lyrics longer than this. */
export const MAX_SONG_CHARS = 1_000_000;

export const TEXT_EXTENSIONS: readonly string[] = ['.txt', '.md', '.lrc'];
export const IMAGE_EXTENSIONS: readonly string[] = ['.jpg', '.jpeg', '.png', '.webp', '.heic'];

export const FILE_SIGNATURES: Readonly<Record<string, readonly number[]>> = {
  '.pdf': [0x25, 0x50, 0x44, 0x46],
  '.docx': [0x50, 0x4b, 0x03, 0x04],
  '.png': [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
  '.jpg': [0xff, 0xd8, 0xff],
  '.jpeg': [0xff, 0xd8, 0xff],
  '.webp': [0x52, 0x49, 0x46, 0x46],
};

const WEBP_TAG = [0x57, 0x45, 0x42, 0x50];

/** Everything from the last "." on, in lower case; "" without a ".". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

export function sanitizeImportFileName(name: string): string {
  return name
    .replace(/[/\\]/g, '_')
    .replace(/\.\./g, '_')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .trim();
}

const startsWith = (bytes: Uint8Array, prefix: readonly number[], at = 0) =>
  bytes.length >= at + prefix.length && prefix.every((byte, i) => bytes[at + i] === byte);

export function validateImportFile(bytes: Uint8Array, fileName: string): { valid: boolean; reason?: string } {
  const ext = extensionOf(sanitizeImportFileName(fileName));
  if (!(IMPORT_EXTENSIONS as readonly string[]).includes(ext)) {
    return {
      valid: false,
      reason: `File type "${ext || '(none)'}" is not supported. Allowed: ${IMPORT_EXTENSIONS.join(', ')}`,
    };
  }
  if (bytes.length > MAX_IMPORT_BYTES) {
    return {
      valid: false,
      reason: `File is too large (${(bytes.length / 1_048_576).toFixed(1)} MB). The maximum allowed size is 10 MB.`,
    };
  }
  const signature = FILE_SIGNATURES[ext];
  if (!signature) return { valid: true };
  if (!startsWith(bytes, signature)) {
    return {
      valid: false,
      reason: `File contents do not match the "${ext}" extension. The file may be corrupted or misnamed.`,
    };
  }
  if (ext === '.webp' && !startsWith(bytes, WEBP_TAG, 8)) {
    return { valid: false, reason: 'File does not match WEBP format.' };
  }
  return { valid: true };
}
