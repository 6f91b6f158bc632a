import { expect, test } from 'vitest';

import { DEFAULT_PREFERENCES, PREFERENCE_SECTIONS } from '../prefs';
import { RHYME_KEYBOARD_SHORTCUTS } from '../words/shortcuts';
import { keyboardReferenceFor, keyGlyph } from './keyboard-reference';
import { SETTING_LABELS } from './setting-labels';
import { SETTINGS_CATALOGUE } from './settings-catalogue';
import { buildSettingsReference, formatSettingDefault } from './settings-reference';

const defaults = DEFAULT_PREFERENCES as unknown as Record<string, Record<string, unknown>>;
const preferenceKeys = PREFERENCE_SECTIONS.flatMap((section) =>
  Object.keys(defaults[section]!).map((field) => `${section}.${field}`),
);

test('the catalogue lists every preference once, in document order, and nothing else', () => {
  expect(SETTINGS_CATALOGUE.map((entry) => `${entry.category}.${entry.field}`)).toEqual(preferenceKeys);
  expect(preferenceKeys).toHaveLength(193);
});

test('every entry is labelled and described, so the reference has a row for each', () => {
  expect(Object.keys(SETTING_LABELS).sort()).toEqual([...preferenceKeys].sort());
  for (const [key, { label, description }] of Object.entries(SETTING_LABELS)) {
    expect(label.trim(), key).not.toBe('');
    expect(description, key).toMatch(/^\S.*\.$/);
  }
  const rows = buildSettingsReference();
  expect(rows).toHaveLength(193);
  const row = (key: string) => rows.find((r) => `${r.category}.${r.field}` === key)!;
  expect(row('general.trashEnabled')).toMatchObject({ label: 'Recently Deleted', defaultValue: 'On' });
  expect(row('editor.subpixelRendering').platforms).toEqual([]);
  expect(row('privacy.biometricUnlock').platforms).toEqual(['mobile']);
  expect(row('general.language').platforms).toEqual(['web', 'desktop', 'mobile']);
});

test('the descriptions the reference must carry word for word', () => {
  expect(SETTING_LABELS['general.fileNamingConvention']!.description).toBe(
    'Template for exported file names. Tokens: {title}, {date}, {bpm}, {key}, {genre}.',
  );
  expect(SETTING_LABELS['privacy.sessionTimeoutMinutes']!.description).toBe(
    'Minutes of inactivity before the session locks; 0 never locks.',
  );
  expect(SETTING_LABELS['versions.maxVersionsPerSong']!.description).toBe(
    'Most versions to keep per song; 0 keeps them all.',
  );
});

test.each<[string, unknown, string]>([
  ['true', true, 'On'],
  ['false', false, 'Off'],
  ['the empty text', '', '(empty)'],
  ['an empty list', [], '(none)'],
  ['a list', ['a', 'b'], 'a, b'],
  ['zero', 0, '0'],
  ['null', null, 'null'],
  ['a text', '{title}', '{title}'],
])('%s is shown as %j', (_name, value, shown) => {
  expect(formatSettingDefault(value)).toBe(shown);
});

test('the defaults of the reference come from the preferences document', () => {
  const shown = Object.fromEntries(
    buildSettingsReference().map((r) => [`${r.category}.${r.field}`, r.defaultValue]),
  );
  expect(shown['general.trashRetentionDays']).toBe('30');
  expect(shown['recording.inputDeviceId']).toBe('(empty)');
  expect(shown['skins.customSkins']).toBe('(none)');
  expect(shown['goals.dailyWordCountGoal']).toBe('0');
  expect(JSON.parse(shown['recording.silero']!)).toEqual(DEFAULT_PREFERENCES.recording.silero);
});

test('no key applies to phones, and the desktop navigation group has its two arrow rows only', () => {
  expect(keyboardReferenceFor('mobile')).toEqual([]);
  const desktop = keyboardReferenceFor('desktop');
  expect(desktop.map((group) => group.id)).toEqual([
    'dialogs',
    'navigation',
    'editor',
    'suggestions',
    'rhyme',
  ]);
  expect(desktop.find((group) => group.id === 'navigation')!.bindings.map((b) => b.keys)).toEqual([
    '← / →',
    '← / →',
  ]);
  expect(keyboardReferenceFor('web').find((group) => group.id === 'navigation')!.bindings).toHaveLength(3);
});

test("the rhyme group follows the results list's own key table", () => {
  const rhyme = keyboardReferenceFor('desktop').find((group) => group.id === 'rhyme')!;
  expect(rhyme.bindings.map((b) => b.keys)).toEqual(['↑', '↓', 'Enter', 'c', 'b', '→', 'Esc', '/']);
  expect(rhyme.bindings.map((b) => b.action)).toEqual(RHYME_KEYBOARD_SHORTCUTS.map((s) => s.description));
  expect(['ArrowLeft', 'Tab'].map(keyGlyph)).toEqual(['←', 'Tab']);
});
