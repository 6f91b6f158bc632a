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
