import { expect, test } from 'vitest';

import { ocrLinesText } from './ocr-lines';

test.each([
  [
    'a wider gap is one blank line, the usual spacing none, whatever paragraphs the recogniser saw',
    [
      { text: 'One\n', baseline: 100 },
      { text: 'Two', baseline: 150 },
      { text: 'Three', baseline: 200 },
      { text: 'Four', baseline: 300 },
      { text: 'Five', baseline: 352 },
    ],
    'One\nTwo\nThree\n\nFour\nFive',
  ],
  [
    'two lines, one gap: the usual one',
    [
      { text: 'One', baseline: 10 },
      { text: 'Two', baseline: 90 },
    ],
    'One\nTwo',
  ],
  ['empty lines and none', [{ text: ' ', baseline: 10 }], ''],
])('%s', (_name, lines, text) => {
  expect(ocrLinesText(lines)).toBe(text);
});
