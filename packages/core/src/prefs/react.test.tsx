// @vitest-environment happy-dom
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test } from 'vitest';

import { bindPreferencesStore } from './binding';
import { usePreferences, usePreferencesStore, type PreferencesStoreValue } from './react';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function render(node: ReactNode) {
  const root = createRoot(document.createElement('div'));
  act(() => root.render(node));
  return root;
}

afterEach(() => {
  bindPreferencesStore(null);
  localStorage.clear();
});

test('usePreferencesStore follows changes and the replacement of the binding', () => {
  let seen: PreferencesStoreValue | undefined;
  function Probe() {
    seen = usePreferencesStore();
    return null;
  }
  const root = render(<Probe />);
  expect(seen?.preferences.general.language).toBe('en');

  act(() => seen!.patchField('general', 'language', 'fr'));
  expect(seen?.preferences.general.language).toBe('fr');

  localStorage.setItem('versari_preferences:u1', JSON.stringify({ general: { language: 'de' } }));
  act(() => void bindPreferencesStore('u1'));
  expect(seen?.preferences.general.language).toBe('de');
  act(() => seen!.updateSection('general', { language: 'es' }));
  expect(JSON.parse(localStorage.getItem('versari_preferences:u1')!).general.language).toBe('es');
  act(() => root.unmount());
});

test('usePreferences outside its provider names the mistake', () => {
  function Orphan() {
    usePreferences();
    return null;
  }
  const root = createRoot(document.createElement('div'));
  const errors: unknown[] = [];
  const original = console.error;
  console.error = () => {};
  try {
    act(() => root.render(<Orphan />));
  } catch (error) {
    errors.push(error);
  } finally {
    console.error = original;
  }
  expect(String(errors[0])).toContain('usePreferences must be used within a PreferencesProvider');
});
