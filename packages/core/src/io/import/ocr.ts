// The recognition engine over one tesseract.js worker, with the English data shipped among the page's files.
import { createWorker, OEM } from 'tesseract.js';

import type { OcrEngine } from './import-result';

export async function createTesseractOcrEngine(): Promise<OcrEngine> {
  const worker = await createWorker('eng', OEM.LSTM_ONLY, {
    workerPath: '/tesseract/worker.min.js',
    corePath: '/tesseract/',
    langPath: '/tesseract/lang',
    gzip: true,
    cacheMethod: 'none',
    // The worker loads from the page's own address; no blob wrapper is needed.
    workerBlobURL: false,
  });
  return {
    async recognize(image) {
      const { data } = await worker.recognize(image as never);
      return { text: data.text, confidence: (data.confidence ?? 0) / 100 };
    },
    isAvailable: () => true,
    terminate: async () => {
      await worker.terminate();
    },
  };
}
