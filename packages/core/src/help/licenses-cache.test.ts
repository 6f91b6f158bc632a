// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { LICENSES_CACHE_KEY, readLicensesCache, writeLicensesCache } from './licenses-cache';

const entry = {
  id: 'npm:react',
  name: 'React',
  usedFor: 'The interface',
  licenseName: 'MIT',
  copyright: 'Copyright (c) Meta Platforms, Inc. and affiliates.',
  licenseText: 'Permission is hereby granted…',
};

afterEach(() => localStorage.clear());

test.each([
  { name: 'absent', stored: null, read: null },
  { name: 'not JSON', stored: 'x', read: null },
  { name: 'an object', stored: '{}', read: null },
  { name: 'a list of empty records', stored: '[{}]', read: null },
  {
    name: 'a list with a record lacking its text',
    stored: JSON.stringify([{ ...entry, licenseText: 1 }]),
    read: null,
  },
  { name: 'an empty list', stored: '[]', read: [] },
  { name: 'a list of licences', stored: JSON.stringify([entry]), read: [entry] },
])('a stored value that is $name reads as $read', ({ stored, read }) => {
  if (stored !== null) localStorage.setItem(LICENSES_CACHE_KEY, stored);
  expect(readLicensesCache()).toEqual(read);
});

test('a written list reads back as it was', () => {
  const withLink = { ...entry, licenseUrl: 'https://opensource.org/license/mit' };
  writeLicensesCache([entry, withLink]);
  expect(readLicensesCache()).toEqual([entry, withLink]);
});
