// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { LineMirror } from './line-mirror';

let mirror: LineMirror | null = null;
afterEach(() => {
  mirror?.dispose();
  mirror = null;
  document.body.innerHTML = '';
});

const numbered = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `line ${from + i}`);

/** The copy's lines as laid out, chunk by chunk. */
function copied(): { lines: string[]; chunkSizes: number[] } {
  const copy = document.body.querySelector('[aria-hidden="true"]')!.firstElementChild!;
  const chunks = [...copy.children];
  return {
    lines: chunks.flatMap((chunk) => [...chunk.children].map((line) => line.textContent!)),
    chunkSizes: chunks.map((chunk) => chunk.children.length),
  };
}

test('the copy keeps one block per line through edits anywhere, in chunks of at most 96', () => {
  const area = document.createElement('textarea');
  document.body.append(area);
  mirror = new LineMirror(document);
  const steps: string[][] = [
    numbered(200),
    [...numbered(100), 'typed', ...numbered(100, 100)],
    [...numbered(100), 'typed', '', ...numbered(100, 100)],
    [...numbered(10), ...numbered(100, 100)],
    [...numbered(10), ...numbered(100, 100), 'at the end'],
    // Many lines typed into one chunk: it grows to twice its size, then is split.
    [...numbered(10), ...numbered(95), ...numbered(100, 100), 'at the end'],
    [...numbered(10), ...numbered(95), 'x', ...numbered(100, 100), 'at the end'],
    ['only'],
    [''],
    numbered(3),
  ];
  for (const lines of steps) {
    area.value = lines.join('\n');
    mirror.caretLine(area, area.value.length);
    const { lines: copy, chunkSizes } = copied();
    expect(copy).toEqual(lines.map((line) => (line === '' ? ' ' : line)));
    expect(Math.max(...chunkSizes)).toBeLessThanOrEqual(96);
    expect(chunkSizes.every((size) => size > 0)).toBe(true);
  }
});

test('dispose removes the copy', () => {
  const area = document.createElement('textarea');
  document.body.append(area);
  mirror = new LineMirror(document);
  area.value = 'a\nb';
  mirror.caretLine(area, 0);
  mirror.dispose();
  mirror = null;
  expect(document.body.querySelector('[aria-hidden="true"]')).toBeNull();
});
