/// <reference types="node" />
// The AI panel's colours come from the theme: a variable no theme sets falls back to one dark-only colour, which
// left light themes without borders and the tint blind to the accent.
import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';

import { defaultSection } from '../prefs';
import { appCssVars } from '../shell/theme/css-vars';

test.each(['dark', 'light'] as const)(
  'every variable of the AI panel’s style sheet is set by the %s theme',
  (theme) => {
    const sheet = readFileSync(new URL('./ai-panel.css', import.meta.url), 'utf8');
    const used = [...new Set([...sheet.matchAll(/var\((--[a-z0-9-]+)/g)].map((m) => m[1]!))];
    const set = Object.keys(appCssVars(defaultSection('appearance'), theme));
    expect(used.length).toBeGreaterThan(0);
    expect(used.filter((name) => !set.includes(name))).toEqual([]);
  },
);
