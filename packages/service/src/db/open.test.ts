import { homedir } from 'node:os';

import { expect, test } from 'vitest';

import { defaultDatabasePath } from './open.js';

test.each([
  { env: { XDG_DATA_HOME: '/data' }, path: '/data/versari-service/service.sqlite' },
  { env: {}, path: `${homedir()}/.local/share/versari-service/service.sqlite` },
  // A relative XDG_DATA_HOME is invalid and ignored.
  {
    env: { XDG_DATA_HOME: 'relative/dir' },
    path: `${homedir()}/.local/share/versari-service/service.sqlite`,
  },
])('the database lives at $path', ({ env, path }) => {
  expect(defaultDatabasePath(env)).toBe(path);
});
