import { defineConfig } from 'vitest/config';

// One runner, one project per package; `npx vitest run --project <name>` runs one suite alone.
// Browser tests (*.e2e.test.ts) need the built page and run as their own project after the build.
const unit = ['src/**/*.test.{ts,tsx}', 'ts/**/*.test.{ts,tsx}', 'tests/**/*.test.{ts,tsx}'];
const e2e = '**/*.e2e.test.{ts,tsx}';
// Bounds only for a hang: on a busy machine a password hash, a service start or the word data's first read can
// take several seconds, and a page's answer more than the 1 s a poll waits by default; the runner read those as
// failures.
const bounds = { testTimeout: 60_000, hookTimeout: 60_000, expect: { poll: { timeout: 30_000 } } };

export default defineConfig({
  test: {
    projects: [
      // Calendar logic is tested in a zone with daylight-saving changes.
      {
        test: {
          name: 'core',
          root: 'packages/core',
          include: unit,
          exclude: [e2e],
          env: { TZ: 'Europe/Berlin' },
          ...bounds,
        },
      },
      {
        test: {
          name: 'framework',
          root: 'packages/desktop/framework',
          include: unit,
          exclude: [e2e],
          ...bounds,
        },
      },
      { test: { name: 'web', root: 'packages/desktop/web', include: unit, exclude: [e2e], ...bounds } },
      { test: { name: 'service', root: 'packages/service', include: unit, exclude: [e2e], ...bounds } },
      { test: { name: 'text-diff', root: 'packages/text-diff', include: unit, exclude: [e2e], ...bounds } },
      {
        test: {
          name: 'e2e',
          root: '.',
          include: ['packages/**/' + e2e],
          exclude: ['**/node_modules/**'],
          ...bounds,
          fileParallelism: false,
        },
      },
    ],
  },
});
