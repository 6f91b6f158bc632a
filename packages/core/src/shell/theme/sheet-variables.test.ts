// A style sheet that reads a variable no skin sets draws its fallback in every skin: a dark pop-up under a light
// skin, with the skin's dark text on it. Every variable a sheet reads must come from the skin, a sheet's own
// declaration or the page's scripts.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

import { expect, test } from 'vitest';

import { defaultSection } from '../../prefs';
import { appCssVars, editorCssVars } from './css-vars';

const packages = fileURLToPath(new URL('../../../../', import.meta.url));
const roots = [join(packages, 'core/src'), join(packages, 'desktop/web/src')];

// The rhyme kinds keep their hues in every skin, so that a kind reads the same whatever the look.
const SAME_IN_EVERY_SKIN = new Set([
  '--rhyme-perfect',
  '--rhyme-near',
  '--rhyme-assonance',
  '--rhyme-sounds-like',
  '--rhyme-multi',
]);

function files(folder: string, ending: string): string[] {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith(ending))
    .map((entry) => join(entry.parentPath, entry.name));
}

test('every variable a style sheet reads is one the skin, a sheet or the page sets', () => {
  const sheets = roots.flatMap((root) => files(root, '.css'));
  const scripts = roots.flatMap((root) => [...files(root, '.ts'), ...files(root, '.tsx')]);
  const set = new Set<string>(SAME_IN_EVERY_SKIN);
  for (const theme of ['dark', 'light'] as const) {
    const appearance = defaultSection('appearance');
    for (const name of Object.keys(appCssVars(appearance, theme))) set.add(name);
    for (const name of Object.keys(editorCssVars(defaultSection('editor'), appearance, theme))) set.add(name);
  }
  for (const sheet of sheets) {
    for (const [, name] of readFileSync(sheet, 'utf8').matchAll(/(--[a-z0-9-]+)\s*:/g)) set.add(name!);
  }
  for (const script of scripts) {
    for (const [, name] of readFileSync(script, 'utf8').matchAll(/['"`](--[a-z0-9-]+)['"`]/g)) set.add(name!);
  }
  const unset: string[] = [];
  for (const sheet of sheets) {
    for (const [, name] of readFileSync(sheet, 'utf8').matchAll(/var\((--[a-z0-9-]+)/g)) {
      if (!set.has(name!)) unset.push(`${relative(packages, sheet)}: ${name}`);
    }
  }
  expect(unset).toEqual([]);
});
