import { expect, test } from 'vitest';

import { describeLoginError } from './loginErrors';

const unreachable = 'Unable to reach the server. Please check your internet connection and try again.';

class ServiceError extends Error {
  constructor(message: string, cause?: unknown) {
    super(message, { cause });
  }
}

test.each([
  { name: "chromium's fetch failure", error: new TypeError('Failed to fetch'), expected: unreachable },
  { name: "WebKit's fetch failure", error: new TypeError('Load failed'), expected: unreachable },
  {
    name: 'a client error wrapping a fetch failure',
    error: new ServiceError('Failed to fetch', new TypeError('Failed to fetch')),
    expected: unreachable,
  },
  {
    name: "the service's message",
    error: new ServiceError('Invalid email or password'),
    expected: 'Invalid email or password',
  },
  { name: 'any other error', error: new RangeError('bad'), expected: 'bad' },
  { name: 'a thrown text', error: 'oops', expected: 'An unexpected error occurred. Please try again.' },
  { name: 'undefined', error: undefined, expected: 'An unexpected error occurred. Please try again.' },
])('$name', ({ error, expected }) => {
  expect(describeLoginError(error)).toBe(expected);
});
