import { describe, expect, test } from 'vitest';

import { TapTempo, type TapTempoOptions } from './tap-tempo';

describe('TapTempo', () => {
  const cases: { what: string; taps: number[]; options?: TapTempoOptions; results: (number | null)[] }[] = [
    { what: 'steady 500 ms taps', taps: [0, 500, 1000, 1500], results: [null, 120, 120, 120] },
    {
      what: 'a gap over the timeout starts again',
      taps: [0, 500, 1000, 3200],
      results: [null, 120, 120, null],
    },
    {
      what: 'an outlier against the median is dropped',
      taps: [0, 500, 1000, 1900],
      results: [null, 120, 120, 120],
    },
    { what: '100 ms taps clamp to 300', taps: [0, 100, 200], results: [null, 300, 300] },
    { what: '4000 ms taps never count', taps: [0, 4000, 8000], results: [null, null, null] },
    {
      what: 'slow taps within a long timeout clamp to 20',
      taps: [0, 3500, 7000],
      options: { timeoutMs: 5000 },
      results: [null, 20, 20],
    },
    {
      what: 'minTaps 4 waits for the fourth',
      taps: [0, 500, 1000, 1500],
      options: { minTaps: 4 },
      results: [null, null, null, 120],
    },
    { what: 'minTaps below 2 is 2', taps: [0, 600], options: { minTaps: 1 }, results: [null, 100] },
    {
      what: 'only the last maxTaps count',
      taps: [0, 1000, 2000, 2500, 3000],
      options: { maxTaps: 3 },
      results: [null, 60, 60, 80, 120],
    },
    {
      what: 'with fewer than two inliers every interval counts',
      taps: [0, 400, 1400],
      results: [null, 150, 86],
    },
  ];
  test.each(cases)('$what', ({ taps, options, results }) => {
    const tempo = new TapTempo(options);
    expect(taps.map((t) => tempo.tap(t))).toEqual(results);
  });

  test('reset forgets the taps', () => {
    const tempo = new TapTempo();
    tempo.tap(0);
    tempo.tap(500);
    expect(tempo.getTapCount()).toBe(2);
    tempo.reset();
    expect(tempo.getTapCount()).toBe(0);
    expect(tempo.tap(1000)).toBeNull();
  });
});
