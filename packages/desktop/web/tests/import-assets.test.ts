import { expect, test } from 'vitest';

import { importAssetFiles, importAssetPackages } from '../import-assets';
import { packageOfModule } from '../shipped-packages';

// Every file the page ships by copying must reach the licence list through its package.
test('the package of every copied file is a shipped package, the text-recognition data among them', () => {
  const listed = new Set(importAssetPackages().map((pkg) => pkg.name));
  const owners = new Set(importAssetFiles().map(({ path }) => packageOfModule(path)?.name));
  expect(owners.has(undefined)).toBe(false);
  expect([...owners].filter((name) => !listed.has(name!))).toEqual([]);
  expect(listed).toContain('@tesseract.js-data/eng');
});
