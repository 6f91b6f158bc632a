import { expect, test } from 'vitest';

import { packageOfModule } from '../shipped-packages';

test.each([
  { id: '/r/node_modules/react/cjs/react.production.js', pkg: { name: 'react', dir: '/r/node_modules/react' } },
  {
    id: '/r/node_modules/@tanstack/query-core/build/modern/index.js?commonjs-es-import',
    pkg: { name: '@tanstack/query-core', dir: '/r/node_modules/@tanstack/query-core' },
  },
  {
    id: '/r/node_modules/a/node_modules/semver/index.js',
    pkg: { name: 'semver', dir: '/r/node_modules/a/node_modules/semver' },
  },
  { id: '/r/packages/core/src/help/feedback.ts', pkg: null },
  { id: '\0vite/preload-helper.js', pkg: null },
])('$id belongs to $pkg.name', ({ id, pkg }) => {
  expect(packageOfModule(id)).toEqual(pkg);
});
