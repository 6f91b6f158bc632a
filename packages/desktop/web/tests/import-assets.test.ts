import { readFileSync } from 'node:fs';

import { expect, test } from 'vitest';

import { ENGLISH_DATA, importAssetFiles, importAssetPackages } from '../import-assets';
import { packageOfModule } from '../shipped-packages';

const hostDataFiles = (
  JSON.parse(
    readFileSync(new URL('../../host/cmake/third-party.json', import.meta.url), 'utf8'),
  ) as { dataSets: { files: string[] }[] }
).dataSets.flatMap((set) => set.files);

// Every file the page ships by copying must reach the licence list: through its package, or as a data set.
test('every copied file is of a shipped package or a listed data set, the text-recognition data among them', () => {
  const listed = new Set(importAssetPackages().map((pkg) => pkg.name));
  const files = importAssetFiles();
  const unlisted = files.filter(({ path }) => {
    const owner = packageOfModule(path)?.name;
    return owner ? !listed.has(owner) : !hostDataFiles.includes(path);
  });
  expect(unlisted).toEqual([]);
  expect(files.map(({ path }) => path)).toContain(ENGLISH_DATA);
});
