import { expect, test } from 'vitest';

import { trashAgeLabel } from './age-label';

const now = Date.parse('2026-03-10T12:00:00.000Z');
const hours = (n: number) => new Date(now + n * 3_600_000).toISOString();

test.each([
  { deleted: hours(-23), purges: null, label: 'Deleted today' },
  { deleted: hours(-25), purges: null, label: 'Deleted yesterday' },
  { deleted: hours(-72), purges: null, label: 'Deleted 3 days ago' },
  { deleted: hours(-1), purges: hours(0.5), label: 'Deleted today · gone within a day' },
  { deleted: hours(-800), purges: hours(-2), label: 'Deleted 33 days ago · gone soon' },
  { deleted: hours(-24 * 5), purges: hours(24 * 25), label: 'Deleted 5 days ago · gone in 25 days' },
  // A clock a little behind the service's: never "in the future".
  { deleted: hours(1), purges: hours(24 * 30 + 1), label: 'Deleted today · gone in 31 days' },
  { deleted: 'not a date', purges: null, label: 'In Recently Deleted' },
  { deleted: hours(-1), purges: 'soon', label: 'In Recently Deleted' },
])('deleted $deleted, purged $purges: $label', ({ deleted, purges, label }) => {
  expect(trashAgeLabel(deleted, purges, now)).toBe(label);
});
