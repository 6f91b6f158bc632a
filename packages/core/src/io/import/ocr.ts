// The recognition engine over one tesseract.js worker, with the English data shipped among the page's files.
import { createWorker, OEM, PSM } from 'tesseract.js';

import type { OcrEngine } from './import-result';
import { ocrLinesText } from './ocr-lines';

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
  // The command line's own segmentation: a lyric sheet is no one uniform block, and read as one it lost its gaps.
  await worker.setParameters({ tessedit_pageseg_mode: PSM.AUTO });
  return {
    async recognize(image) {
      const { data } = await worker.recognize(image as never, {}, { text: true, blocks: true });
      const lines = (data.blocks ?? []).flatMap((block) =>
        block.paragraphs.flatMap((paragraph) =>
          paragraph.lines.map((line) => ({ text: line.text, baseline: line.baseline.y0 })),
        ),
      );
      return {
        text: data.blocks ? ocrLinesText(lines) : data.text,
        confidence: (data.confidence ?? 0) / 100,
      };
    },
    isAvailable: () => true,
    terminate: async () => {
      await worker.terminate();
    },
  };
}
