import { expect, test } from 'vitest';

import { pageLines, type PdfTextItem } from './pdf-lines';

// An item as the library gives it: its text, where its baseline is, and whether a line ends after it.
const at = (str: string, y: number, hasEOL = false, x = 40): PdfTextItem => ({
  str,
  transform: [12, 0, 0, 12, x, y],
  height: 12,
  hasEOL,
});

test.each([
  [
    'lines the library ends, a wide gap between sections',
    [
      at('[Verse 1]', 700, true),
      at('Paper boats on silver streams', 684, true),
      at('Sailing off to find my dreams', 668, true),
      at('[Chorus]', 630, true),
      at('Hold on', 614, true),
    ],
    '[Verse 1]\nPaper boats on silver streams\nSailing off to find my dreams\n\n[Chorus]\nHold on',
  ],
  [
    'a line in several items, and no line ends marked: the baseline decides',
    [
      at('Paper', 700, false),
      at(' ', 700),
      at('boats', 700, false, 80),
      at('Sailing off', 684),
      at('Hold on', 640),
    ],
    'Paper boats\nSailing off\n\nHold on',
  ],
  ['empty items and line ends alone', [at('', 700, true), at('One', 690, true), at('', 680, true)], 'One'],
  ['no items', [], ''],
])('%s', (_name, items, text) => {
  expect(pageLines(items)).toBe(text);
});
