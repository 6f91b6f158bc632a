import { describe, expect, test } from 'vitest';

import { TIME_SIGNATURES, defaultAccentPattern, tempoMarking } from './metronome-tables';

describe('defaultAccentPattern', () => {
  const cases: { key: string; pattern: number[] }[] = [
    { key: '4/4', pattern: [2, 1, 1, 1] },
    { key: '6/8', pattern: [2, 1, 1, 2, 1, 1] },
    { key: '7/8', pattern: [2, 1, 1, 1, 1, 1, 1] },
    { key: '9/8', pattern: [2, 1, 1, 2, 1, 1, 2, 1, 1] },
    { key: '12/8', pattern: [2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1] },
    // Grouping in threes is for eighths only.
    { key: '3/4', pattern: [2, 1, 1] },
  ];
  test.each(cases)('$key', ({ key, pattern }) => {
    const signature = TIME_SIGNATURES.find((s) => s.key === key)!;
    expect(defaultAccentPattern(signature)).toEqual(pattern);
  });

  test('a 6/4 bar is not grouped, a 3/8 bar has only its downbeat', () => {
    expect(defaultAccentPattern({ beats: 6, subdivision: 4 })).toEqual([2, 1, 1, 1, 1, 1]);
    expect(defaultAccentPattern({ beats: 3, subdivision: 8 })).toEqual([2, 1, 1]);
  });
});

describe('tempoMarking', () => {
  const cases: [number, string][] = [
    [72, 'Adagio'],
    [73, 'Andante'],
    [119, 'Moderato'],
    [120, 'Allegro'],
    [20, 'Grave'],
    [300, 'Prestissimo'],
    [19.5, ''],
    [72.5, ''],
    [310, ''],
  ];
  test.each(cases)('%s → "%s"', (bpm, name) => {
    expect(tempoMarking(bpm)).toBe(name);
  });
});
