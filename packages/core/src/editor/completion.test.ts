import { describe, expect, test } from 'vitest';

import { completionWordAt } from './completion';

describe('completionWordAt', () => {
  test.each([
    { text: 'lo', caret: 2, expected: { word: 'lo', start: 0, end: 2 } },
    { text: 'l', caret: 1, expected: null },
    { text: "don't", caret: 5, expected: { word: 'dont', start: 0, end: 5 } },
    { text: 'my love', caret: 6, expected: { word: 'love', start: 3, end: 7 } },
    // Two before the end of the run is too far from its end.
    { text: 'my love', caret: 5, expected: null },
    { text: 'my love ', caret: 8, expected: null },
    { text: 'Lov', caret: 3, expected: { word: 'Lov', start: 0, end: 3 } },
    { text: "l'", caret: 2, expected: { word: 'l', start: 0, end: 2 } },
    { text: 'café', caret: 4, expected: null },
    { text: 'lo', caret: 3, expected: null },
    { text: 'lo', caret: -1, expected: null },
    { text: '[xyz', caret: 4, expected: { word: 'xyz', start: 1, end: 4 } },
  ])('"$text" at $caret', ({ text, caret, expected }) => {
    expect(completionWordAt(text, caret)).toEqual(expected);
  });
});
