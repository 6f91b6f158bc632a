import { describe, expect, test } from 'vitest';

import { rangeFillStyle } from './range-fill';

describe('rangeFillStyle', () => {
  test.each([
    { value: 50, min: 0, max: 100, fill: '0.5' },
    { value: 12, min: 12, max: 24, fill: '0' },
    { value: 24, min: 12, max: 24, fill: '1' },
    { value: 30, min: 12, max: 24, fill: '1' },
    { value: -5, min: 0, max: 10, fill: '0' },
    { value: 5, min: 10, max: 10, fill: '0' },
    { value: Number.NaN, min: 0, max: 10, fill: '0' },
  ])('$value in $min..$max fills $fill', ({ value, min, max, fill }) => {
    expect(rangeFillStyle(value, min, max)).toEqual({ '--range-fill': fill });
  });
});
