import { expect, test } from 'vitest';

import { testClock } from '../testing.js';
import { SlidingWindowLimit } from './rateLimit.js';

test('a flood of new keys is forgotten oldest first; a key still in use keeps its count', () => {
  const clock = testClock();
  const limit = new SlidingWindowLimit(clock, 5, 60_000, 1_000);
  limit.record('victim@example.com');
  for (let i = 0; i < 20_000; i++) {
    limit.record(`flood${i}@example.com`);
    // The real client goes on trying now and then: its count stays.
    if (i % 500 === 0) limit.record('victim@example.com');
  }
  expect(limit.size).toBeLessThanOrEqual(1_000);
  expect(limit.isBlocked('victim@example.com')).toBe(true);
  expect(limit.isBlocked('flood0@example.com')).toBe(false);
});

test('3,000 new keys of 60 KB each: the limit holds its cap of keys, and a few bytes of each', () => {
  const clock = testClock();
  const limit = new SlidingWindowLimit(clock, 3, 60_000, 2_000);
  const long = 'x'.repeat(60 * 1024);
  const heapBefore = process.memoryUsage().heapUsed;
  for (let i = 0; i < 3_000; i++) limit.record(`${i}${long}@example.com`);
  const grown = process.memoryUsage().heapUsed - heapBefore;
  expect(limit.size).toBeLessThanOrEqual(2_000);
  // The keys kept whole would be 2,000 × 60 KB = 120 MB.
  expect(grown).toBeLessThan(40 * 1024 * 1024);
  // Still counted as themselves.
  for (let i = 0; i < 2; i++) limit.record(`2999${long}@example.com`);
  expect(limit.isBlocked(`2999${long}@example.com`)).toBe(true);
  expect(limit.isBlocked(`2998${long}@example.com`)).toBe(false);
});
