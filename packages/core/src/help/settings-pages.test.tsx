// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, expect, test } from 'vitest';

import { mountSettings, type Harness } from '../shell/settings/settings-harness';
import { registerLegalSettingsPages } from './settings-pages';

let h: Harness | null = null;
let undo: () => void = () => {};
afterEach(() => {
  h?.view.unmount();
  h = null;
  act(() => undo());
});

test('the settings dialog lists Legal and Licenses once registered, and Legal shows the two documents', () => {
  h = mountSettings();
  expect(h.navLabels()).not.toContain('Legal');
  act(() => {
    undo = registerLegalSettingsPages();
  });
  expect(h.navLabels()).toEqual(expect.arrayContaining(['Licenses', 'Legal']));
  const legal = h
    .all('.settings-nav-item')
    .find((b) => b.querySelector('.settings-nav-label')?.textContent === 'Legal')!;
  act(() => (legal as HTMLElement).click());
  expect(h.all('.legal-title').map((t) => t.textContent)).toEqual(['Privacy Policy', 'Terms of Service']);
  act(() => undo());
  expect(h.navLabels()).not.toContain('Licenses');
});
