import { expect, test } from 'vitest';

import { formatDate, type DateFormat } from './dates';

// The suite runs in Europe/Berlin (UTC+1 in winter, +2 in summer).
test.each<{ when: Date | string | number; format: DateFormat; shown: string }>([
  { when: '2026-12-17T08:16:27.000Z', format: { locales: 'en-US' }, shown: 'December 17, 2026' },
  { when: '2026-12-17T08:16:27.000Z', format: { length: 'short', locales: 'en-US' }, shown: 'Dec 17, 2026' },
  {
    when: '2026-12-17T08:16:27.000Z',
    format: { time: 'minutes', locales: 'en-US' },
    shown: 'December 17, 2026 at 9:16 AM',
  },
  {
    when: '2026-12-17T08:16:27.000Z',
    format: { length: 'short', time: 'minutes', locales: 'en-US' },
    shown: 'Dec 17, 2026, 9:16 AM',
  },
  {
    when: '2026-12-17T08:16:27.000Z',
    format: { time: 'seconds', locales: 'en-US' },
    shown: 'December 17, 2026 at 9:16:27 AM',
  },
  { when: '2026-12-17T08:16:27.000Z', format: { locales: 'de-DE' }, shown: '17. Dezember 2026' },
  { when: '2026-12-17T08:16:27.000Z', format: { locales: 'en-GB' }, shown: '17 December 2026' },
  // Late evening UTC is the next day in the user's zone.
  { when: '2026-03-05T23:30:00.000Z', format: { locales: 'en-US' }, shown: 'March 6, 2026' },
  { when: Date.UTC(2026, 2, 5, 12), format: { locales: 'en-US' }, shown: 'March 5, 2026' },
  { when: new Date(2026, 2, 5), format: { locales: 'en-US' }, shown: 'March 5, 2026' },
  // A bare day is that calendar day wherever the user is, not midnight UTC.
  { when: '2026-10-02', format: { locales: 'en-US' }, shown: 'October 2, 2026' },
  { when: '2026-02-31', format: { locales: 'en-US' }, shown: '' },
  { when: 'not a time', format: {}, shown: '' },
  { when: '', format: {}, shown: '' },
  { when: Number.NaN, format: {}, shown: '' },
])('formatDate($when, $format) -> "$shown"', ({ when, format, shown }) => {
  expect(formatDate(when, format)).toBe(shown);
});

test('a bare day stays on its date west of Greenwich, where midnight UTC is the evening before', () => {
  const zone = process.env.TZ;
  process.env.TZ = 'America/Los_Angeles';
  try {
    expect(formatDate('2026-10-02', { locales: 'en-US' })).toBe('October 2, 2026');
    expect(formatDate('2026-10-02T00:00:00.000Z', { locales: 'en-US' })).toBe('October 1, 2026');
  } finally {
    process.env.TZ = zone;
  }
});
