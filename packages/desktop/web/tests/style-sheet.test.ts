// The style sheet's convention that keeps screens outside the application container (the sign-in screen, the
// loading screen) in the default look: every variable it reads names a literal fallback.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

import { expect, test } from 'vitest';

const repo = fileURLToPath(new URL('../../../../', import.meta.url));
const roots = ['packages/core/src', 'packages/desktop/web/src'].map((root) => join(repo, root));

function cssFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return cssFiles(path);
    return entry.name.endsWith('.css') ? [path] : [];
  });
}

test('every var() in the sheet has a fallback', () => {
  const bare: string[] = [];
  for (const file of roots.flatMap(cssFiles)) {
    readFileSync(file, 'utf8')
      .split('\n')
      .forEach((line, index) => {
        for (const match of line.matchAll(/var\(\s*(--[\w-]+)\s*\)/g)) {
          bare.push(`${relative(repo, file)}:${index + 1} ${match[1]}`);
        }
      });
  }
  expect(bare).toEqual([]);
});
