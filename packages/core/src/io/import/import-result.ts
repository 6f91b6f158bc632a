export type ImportMethod = 'text' | 'docx' | 'pdf-text' | 'pdf-ocr' | 'image-ocr';

/** The text taken from one imported file, with what the user should know about it. */
export interface ImportResult {
  text: string;
  warnings: string[];
  method: ImportMethod;
  /** The recognition's confidence, 0..1; only for images. */
  confidence?: number;
}

/** The engine that recognises printed text in images and drawn pages. */
export interface OcrEngine {
  recognize(
    image: Blob | HTMLCanvasElement | OffscreenCanvas,
    mimeType?: string,
  ): Promise<{ text: string; confidence: number }>;
  isAvailable(): boolean;
  terminate(): Promise<void>;
}
