import { TRPCClientError } from '@trpc/client';
import { expect, test } from 'vitest';

import { describeLoginError } from './loginErrors';

const unreachable = 'Unable to reach the server. Please check your internet connection and try again.';

const serviceError = (message: string) =>
  new TRPCClientError(message, {
    result: { error: { message, code: -32001, data: { code: 'UNAUTHORIZED', httpStatus: 401 } } },
  });

test.each([
  { name: "chromium's fetch failure", error: new TypeError('Failed to fetch'), expected: unreachable },
  { name: "WebKit's fetch failure", error: new TypeError('Load failed'), expected: unreachable },
  {
    name: "the client's error for a request that got no answer",
    error: new TRPCClientError('Load failed', { cause: new TypeError('Load failed') }),
    expected: unreachable,
  },
  {
    name: "the service's message",
    error: serviceError('Incorrect email or password.'),
    expected: 'Incorrect email or password.',
  },
  { name: 'any other error', error: new RangeError('bad'), expected: 'bad' },
  { name: 'a thrown text', error: 'oops', expected: 'An unexpected error occurred. Please try again.' },
  { name: 'undefined', error: undefined, expected: 'An unexpected error occurred. Please try again.' },
])('$name', ({ error, expected }) => {
  expect(describeLoginError(error)).toBe(expected);
});
