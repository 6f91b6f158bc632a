import { expect, test } from 'vitest';

import { createServiceClock, timedFetch } from './serviceClock';

test.each<{ name: string; trips: [sent: number, received: number, service: number][]; expected: number }>([
  { name: 'before any answer, the local time', trips: [], expected: 10_000 },
  { name: 'one trip, read as of its middle', trips: [[1000, 1100, 5050]], expected: 14_000 },
  {
    name: 'the median of the recent trips, so one slow trip does not move it',
    trips: [
      [1000, 1010, 5005],
      [2000, 2010, 6005],
      [3000, 5000, 9000],
    ],
    expected: 14_000,
  },
  { name: 'a trip that ends before it starts is ignored', trips: [[2000, 1000, 99_999]], expected: 10_000 },
  {
    name: 'only the last nine trips count',
    trips: [
      ...Array.from({ length: 9 }, (_, i): [number, number, number] => [i, i, i + 500_000]),
      ...Array.from({ length: 9 }, (_, i): [number, number, number] => [i, i, i - 500_000]),
    ],
    expected: -490_000,
  },
])('$name', ({ trips, expected }) => {
  const clock = createServiceClock(() => 10_000);
  for (const [sent, received, service] of trips) clock.observe(sent, received, service);
  expect(clock.now()).toBe(expected);
});

test.each([
  { header: '1700000000000', offset: 1_699_999_999_000 },
  { header: 'soon', offset: 0 },
  { header: null, offset: 0 },
])('an answer with the time header $header', async ({ header, offset }) => {
  const local = 1000;
  const clock = createServiceClock(() => local);
  const fetchOnce = timedFetch(clock, async () => {
    return new Response('{}', { headers: header === null ? {} : { 'x-versari-time': header } });
  });
  await fetchOnce('http://127.0.0.1/');
  expect(clock.now() - local).toBe(offset);
});
