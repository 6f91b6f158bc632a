import { expect, test } from 'vitest';

import { renderOverlaySegments } from './segments';

test('no decorations: the whole text is one plain run', () => {
  expect(renderOverlaySegments('a <b>', [])).toEqual([{ text: 'a <b>' }]);
});

test('plain runs between spans; a span behind the cursor is skipped and one across it is cut', () => {
  expect(
    renderOverlaySegments('abcdefgh', [
      { start: 1, end: 3, classes: ['a', 'b'], style: { background: '#11223340' } },
      { start: 2, end: 4, classes: ['c'] },
      { start: 1, end: 2, classes: ['d'] },
      { start: 6, end: 7, classes: ['ws-dot'], replacement: '·' },
    ]),
  ).toEqual([
    { text: 'a' },
    { text: 'bc', className: 'a b', style: { background: '#11223340' } },
    { text: 'd', className: 'c' },
    { text: 'ef' },
    { text: 'g', className: 'ws-dot', replacement: '·' },
    { text: 'h' },
  ]);
});
