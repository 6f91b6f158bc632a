import { expect, test } from 'vitest';

import type { Decoration } from './decorations';
import { mergeDecorations } from './merge';

const span = (start: number, end: number, classes: string[], style?: Record<string, string>): Decoration =>
  style ? { start, end, classes, style } : { start, end, classes };
const marker = (at: number, replacement = '·'): Decoration => ({
  start: at,
  end: at + 1,
  classes: ['ws-dot'],
  replacement,
});

test('two overlapping class spans give three segments, the middle one with both', () => {
  expect(
    mergeDecorations([span(0, 10, ['section-verse']), span(4, 8, ['rhyme-hl'], { background: '#11223340' })]),
  ).toEqual([
    span(0, 4, ['section-verse']),
    span(4, 8, ['section-verse', 'rhyme-hl'], { background: '#11223340' }),
    span(8, 10, ['section-verse']),
  ]);
});

test('classes once each, in the order their spans began; a later span wins on style', () => {
  expect(
    mergeDecorations([
      span(0, 4, ['a', 'shared'], { background: 'x', color: 'c' }),
      span(2, 6, ['shared', 'b'], { background: 'y' }),
    ]),
  ).toEqual([
    span(0, 2, ['a', 'shared'], { background: 'x', color: 'c' }),
    span(2, 4, ['a', 'shared', 'b'], { background: 'y', color: 'c' }),
    span(4, 6, ['shared', 'b'], { background: 'y' }),
  ]);
});

test('a span ending where another begins does not join it', () => {
  expect(mergeDecorations([span(0, 3, ['a']), span(3, 5, ['b'])])).toEqual([
    span(0, 3, ['a']),
    span(3, 5, ['b']),
  ]);
});

test('a marker cuts the segment that holds it; at either edge only one part is left', () => {
  expect(mergeDecorations([span(0, 5, ['s']), marker(2), marker(0), marker(4)])).toEqual([
    marker(0),
    span(1, 2, ['s']),
    marker(2),
    span(3, 4, ['s']),
    marker(4),
  ]);
});

test('markers outside every segment, and with no class spans at all, keep text order', () => {
  expect(mergeDecorations([marker(7), span(2, 4, ['s']), marker(0, '→')])).toEqual([
    marker(0, '→'),
    span(2, 4, ['s']),
    marker(7),
  ]);
  expect(mergeDecorations([marker(3), marker(1)])).toEqual([marker(1), marker(3)]);
  expect(mergeDecorations([])).toEqual([]);
});

test('an empty span is dropped', () => {
  expect(mergeDecorations([span(2, 2, ['a']), span(0, 1, ['b'])])).toEqual([span(0, 1, ['b'])]);
});
