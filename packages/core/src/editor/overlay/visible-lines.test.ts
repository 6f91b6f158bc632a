import { expect, test } from 'vitest';

import { lineWindow } from './visible-lines';

test.each([
  // No view height known (nothing laid out): every line.
  [
    { count: 100, heights: null, scrollTop: 0, view: null },
    { first: 0, end: 100, above: 0, below: 0 },
  ],
  // One view above and below the view of 100 px at 20 px a line.
  [
    { count: 100, heights: null, scrollTop: 1000, view: 100 },
    { first: 45, end: 60, above: 900, below: 800 },
  ],
  [
    { count: 100, heights: null, scrollTop: 0, view: 100 },
    { first: 0, end: 10, above: 0, below: 1800 },
  ],
  // Measured heights count; lines not measured yet count as one row.
  [
    { count: 6, heights: [20, 200, 20, 20], scrollTop: 300, view: 20 },
    { first: 5, end: 6, above: 280, below: 0 },
  ],
  [
    { count: 0, heights: null, scrollTop: 0, view: 100 },
    { first: 0, end: 0, above: 0, below: 0 },
  ],
])('%j', ({ count, heights, scrollTop, view }, expected) => {
  const window = lineWindow(count, heights, 20, scrollTop, view);
  expect(window).toEqual(expected);
  const all = heights ? Array.from({ length: count }, (_, i) => heights[i] ?? 20) : Array(count).fill(20);
  const total = all.reduce((a, b) => a + b, 0);
  const drawn = all.slice(window.first, window.end).reduce((a, b) => a + b, 0);
  expect(window.above + drawn + window.below).toBe(total);
});
