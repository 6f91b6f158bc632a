import { expect, test } from 'vitest';

import { formatUserCode } from './desktopOAuth';

test.each([
  ['123456', '123 456'],
  ['1234567', '1234567'],
  ['12a456', '12a456'],
  ['12345', '12345'],
  ['', ''],
])('formatUserCode(%j) is %j', (code, shown) => {
  expect(formatUserCode(code)).toBe(shown);
});
