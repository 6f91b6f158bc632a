// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test } from 'vitest';

import {
  bindPreferencesStore,
  getPreferencesBinding,
  getPreferencesStore,
  subscribePreferencesBinding,
} from './binding';

beforeEach(() => localStorage.clear());
afterEach(() => bindPreferencesStore(null));

test('two holds of one account: the first release keeps it, the second unbinds, repeats do nothing', () => {
  const replaced: (string | null)[] = [];
  const stop = subscribePreferencesBinding(() => replaced.push(getPreferencesBinding().accountId));
  const releaseA1 = bindPreferencesStore('a');
  const releaseA2 = bindPreferencesStore('a');
  const bound = getPreferencesBinding();
  expect(bound).toMatchObject({ accountId: 'a', holders: 2, ended: false });
  releaseA1();
  releaseA1();
  expect(getPreferencesBinding()).toBe(bound);
  expect(bound.holders).toBe(1);
  releaseA2();
  expect(getPreferencesBinding().accountId).toBeNull();
  expect(bound.ended).toBe(true);
  releaseA2();
  expect(replaced).toEqual(['a', null]);
  stop();
});

test("binding another account ends the first; the old store's saves and releases no longer act", () => {
  const releaseA = bindPreferencesStore('a');
  const storeA = getPreferencesStore();
  storeA.patchField('general', 'language', 'de');
  expect(localStorage.getItem('versari_preferences:a')).toContain('"de"');

  bindPreferencesStore('b');
  storeA.patchField('general', 'language', 'es');
  expect(localStorage.getItem('versari_preferences:a')).toContain('"de"');
  releaseA();
  expect(getPreferencesBinding().accountId).toBe('b');

  getPreferencesStore().patchField('general', 'language', 'it');
  expect(localStorage.getItem('versari_preferences:b')).toContain('"it"');
  expect(localStorage.getItem('versari_preferences:a')).not.toContain('"it"');
});

test('binding an account loads its document; no account keeps defaults in memory only', () => {
  localStorage.setItem(
    'versari_preferences:c',
    JSON.stringify({ schemaVersion: 15, ai: { enabled: false } }),
  );
  bindPreferencesStore('c');
  expect(getPreferencesStore().getSnapshot().ai.enabled).toBe(false);
  bindPreferencesStore(null);
  expect(getPreferencesStore().getSnapshot().ai.enabled).toBe(true);
  getPreferencesStore().patchField('ai', 'enabled', false);
  expect(Object.keys(localStorage)).toEqual(['versari_preferences:c']);
});
