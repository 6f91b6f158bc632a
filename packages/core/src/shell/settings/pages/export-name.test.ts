import { afterEach, expect, test } from 'vitest';

import { dataExportFileName } from './export-name';

const zone = process.env.TZ;
afterEach(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

test.each([
  // Already 2 March on a clock two hours east of UTC: the name keeps the UTC day.
  { at: '2027-03-01T23:30:00Z', zone: 'Etc/GMT-2', name: 'versari-data-2027-03-01.json' },
  // Still 31 December five hours west.
  { at: '2027-01-01T02:00:00Z', zone: 'America/New_York', name: 'versari-data-2027-01-01.json' },
  { at: '0999-07-04T12:00:00Z', zone: 'UTC', name: 'versari-data-0999-07-04.json' },
])('$at on a clock in $zone is named $name', ({ at, zone: tz, name }) => {
  process.env.TZ = tz;
  const when = new Date(at);
  expect(dataExportFileName(when)).toBe(name);
});
