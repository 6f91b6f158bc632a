import { expect, test } from 'vitest';

import { DEFAULT_API_BASE_URL, normalizeApiBaseUrl, resolveApiBaseUrl } from './baseUrl';

test.each([
  { value: 'https://api.example.com', url: 'https://api.example.com' },
  { value: 'https://api.example.com/', url: 'https://api.example.com' },
  { value: 'https://api.example.com/api', url: 'https://api.example.com' },
  { value: 'https://api.example.com/api/', url: 'https://api.example.com' },
  { value: 'http://127.0.0.1:9000/base/', url: 'http://127.0.0.1:9000/base' },
  { value: 'https://x.test//', url: 'https://x.test/' },
])('$value normalises to $url', ({ value, url }) => {
  expect(normalizeApiBaseUrl(value)).toBe(url);
});

test.each([
  { candidates: [undefined, undefined], url: DEFAULT_API_BASE_URL, error: null },
  {
    candidates: ['http://127.0.0.1:1234/api/', 'https://later.test'],
    url: 'http://127.0.0.1:1234',
    error: null,
  },
  { candidates: ['', 'https://env.test/'], url: 'https://env.test', error: null },
  { candidates: [null, 'https://env.test'], url: 'https://env.test', error: null },
  {
    candidates: ['ftp://files.test', 'https://env.test'],
    url: DEFAULT_API_BASE_URL,
    error: 'Service address is not a valid http(s) URL: ftp://files.test',
  },
  {
    candidates: ['not a url'],
    url: DEFAULT_API_BASE_URL,
    error: 'Service address is not a valid http(s) URL: not a url',
  },
  { candidates: [42], url: DEFAULT_API_BASE_URL, error: 'Service address is not a valid http(s) URL: 42' },
])('resolve $candidates', ({ candidates, url, error }) => {
  expect(resolveApiBaseUrl(...candidates)).toEqual({ url, error });
});
