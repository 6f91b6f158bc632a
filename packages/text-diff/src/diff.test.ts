import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { diffLines, type DiffLine } from './diff.js';

// Each row as "<mark><text> <previous>/<next>", the way the compare view reads it.
function rows(lines: DiffLine[]): string[] {
  const mark = { unchanged: ' ', added: '+', removed: '-' } as const;
  return lines.map(
    (l) => `${mark[l.type]}${l.text} ${l.previousLineNumber ?? '—'}/${l.nextLineNumber ?? '—'}`,
  );
}

const numbered = (count: number, prefix: string): string[] =>
  Array.from({ length: count }, (_, k) => `${prefix}${k + 1}`);

describe('diffLines', () => {
  it.each([
    { name: 'two empty texts', previous: '', next: '', expected: [] },
    { name: 'from empty', previous: '', next: 'a', expected: ['+a —/1'] },
    { name: 'a removed line', previous: 'a\nb\nc', next: 'a\nc', expected: [' a 1/1', '-b 2/—', ' c 3/2'] },
    { name: 'an added line', previous: 'a\nc', next: 'a\nb\nc', expected: [' a 1/1', '+b —/2', ' c 2/3'] },
    {
      name: 'a swap is a tie, read as an insertion',
      previous: 'x\ny',
      next: 'y\nx',
      expected: ['+y —/1', ' x 1/2', '-y 2/—'],
    },
    { name: 'a changed line', previous: 'a', next: 'b', expected: ['-a 1/—', '+b —/1'] },
    { name: 'a trailing LF is a last empty line', previous: 'a', next: 'a\n', expected: [' a 1/1', '+ —/2'] },
    {
      name: 'CR stays in the line',
      previous: 'a\r\nb',
      next: 'a\nb',
      expected: ['-a\r 1/—', '+a —/1', ' b 2/2'],
    },
  ])('$name', ({ previous, next, expected }) => {
    expect(rows(diffLines(previous, next).lines)).toEqual(expected);
  });

  it.each([
    { inserted: 8, keptLine: [' kept 1/9'] },
    { inserted: 9, keptLine: ['-kept 1/—', '+kept —/10'] },
  ])('$inserted lines inserted before a kept line', ({ inserted, keptLine }) => {
    const next = [...numbered(inserted, 'new'), 'kept'].join('\n');
    const result = rows(diffLines('kept', next).lines).filter((r) => r.includes('kept'));
    expect(result).toEqual(keptLine);
  });

  it('rebuilds both texts, numbers each side 1..n and counts each type', () => {
    // A small alphabet makes repeated lines common, which is where a greedy diff goes wrong.
    const text = fc
      .array(fc.constantFrom('a', 'b', 'c', '', 'a\r'), { maxLength: 24 })
      .map((ls) => ls.join('\n'));
    fc.assert(
      fc.property(text, text, (previous, next) => {
        const { lines, summary } = diffLines(previous, next);
        const earlier = lines.filter((l) => l.type !== 'added');
        const later = lines.filter((l) => l.type !== 'removed');
        expect(earlier.map((l) => l.text).join('\n')).toBe(previous);
        expect(later.map((l) => l.text).join('\n')).toBe(next);
        expect(earlier.map((l) => l.previousLineNumber)).toEqual(earlier.map((_, k) => k + 1));
        expect(later.map((l) => l.nextLineNumber)).toEqual(later.map((_, k) => k + 1));
        expect(lines.filter((l) => l.type === 'added').every((l) => l.previousLineNumber === undefined)).toBe(
          true,
        );
        expect(lines.filter((l) => l.type === 'removed').every((l) => l.nextLineNumber === undefined)).toBe(
          true,
        );
        expect(summary).toEqual({
          addedLines: lines.length - earlier.length,
          removedLines: lines.length - later.length,
          unchangedLines: earlier.length + later.length - lines.length,
        });
      }),
      { seed: 20261216, numRuns: 500 },
    );
  });
});
