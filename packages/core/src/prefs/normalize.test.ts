import { describe, expect, test } from 'vitest';

import { migratePreferences, readSchemaVersion } from './migrations';
import { changedSections, normalizePreferences } from './normalize';
import { DEFAULT_PREFERENCES, defaultPreferences, PREFERENCE_SECTIONS } from './schema';

describe('migrations', () => {
  // Each row: the stored version, and what the two value-changing steps (to 13 and to 15) and the removal of
  // `shortcuts` (to 9) leave behind.
  test.each([
    { stored: undefined, displayMode: 'flat', conflict: 'newest-wins', shortcuts: false, version: 15 },
    { stored: 1, displayMode: 'flat', conflict: 'newest-wins', shortcuts: false, version: 15 },
    { stored: 8, displayMode: 'flat', conflict: 'newest-wins', shortcuts: false, version: 15 },
    { stored: 9, displayMode: 'flat', conflict: 'newest-wins', shortcuts: true, version: 15 },
    { stored: 12, displayMode: 'flat', conflict: 'newest-wins', shortcuts: true, version: 15 },
    { stored: '12', displayMode: 'flat', conflict: 'newest-wins', shortcuts: true, version: 15 },
    { stored: 13, displayMode: 'confidence', conflict: 'newest-wins', shortcuts: true, version: 15 },
    { stored: 14, displayMode: 'confidence', conflict: 'newest-wins', shortcuts: true, version: 15 },
    { stored: 15, displayMode: 'confidence', conflict: 'prompt', shortcuts: true, version: 15 },
    { stored: 20, displayMode: 'confidence', conflict: 'prompt', shortcuts: true, version: 20 },
  ])('from version $stored', ({ stored, displayMode, conflict, shortcuts, version }) => {
    const document = {
      schemaVersion: stored,
      shortcuts: { save: 'Ctrl+S' },
      rhyme: { displayMode: 'confidence', maxTotalResults: 99 },
      sync: { conflictResolution: 'prompt', autoBackup: false },
    };
    // The merge drops unknown members anyway, so the removal of `shortcuts` shows only in the migration's output.
    expect('shortcuts' in migratePreferences(document, readSchemaVersion(document))).toBe(shortcuts);
    const normalized = normalizePreferences(document);
    expect(normalized.schemaVersion).toBe(version);
    expect(normalized.rhyme.displayMode).toBe(displayMode);
    expect(normalized.rhyme.maxTotalResults).toBe(99);
    expect(normalized.sync.conflictResolution).toBe(conflict);
    expect(normalized.sync.autoBackup).toBe(false);
    expect('shortcuts' in normalized).toBe(false);
  });

  test.each([
    { stored: 'abc', version: 1 },
    { stored: 0, version: 1 },
    { stored: 1.5, version: 1 },
    { stored: -3, version: 1 },
    { stored: null, version: 1 },
    { stored: '12', version: 12 },
    { stored: 20, version: 20 },
  ])('schemaVersion $stored reads as $version', ({ stored, version }) => {
    expect(readSchemaVersion({ schemaVersion: stored })).toBe(version);
  });
});

describe('normalisation', () => {
  test.each([
    { what: 'null', value: null },
    { what: 'a list', value: [] },
    { what: 'a number', value: 7 },
    { what: 'a text', value: '{}' },
    { what: 'an empty object', value: {} },
  ])('$what gives the defaults', ({ value }) => {
    expect(normalizePreferences(value)).toEqual(DEFAULT_PREFERENCES);
  });

  test('keeps known keys, drops unknown ones and fills the rest', () => {
    const normalized = normalizePreferences({
      schemaVersion: 15,
      general: { language: 'de', mystery: 1 },
      unknownSection: { a: 1 },
    });
    expect(normalized.general).toEqual({ ...DEFAULT_PREFERENCES.general, language: 'de' });
    expect(Object.keys(normalized)).toEqual(['schemaVersion', ...PREFERENCE_SECTIONS]);
    expect(Object.keys(normalized.general)).toEqual(Object.keys(DEFAULT_PREFERENCES.general));
  });

  // Each row: a stored section and the key to look at, with what normalisation must leave there.
  test.each([
    { what: 'a section that is a number', stored: { editor: 5 }, path: 'editor.wordWrap', expected: true },
    { what: 'a section that is null', stored: { editor: null }, path: 'editor.tabWidth', expected: 2 },
    { what: 'a section that is a list', stored: { editor: [1] }, path: 'editor.tabWidth', expected: 2 },
    {
      what: 'a boolean given as text',
      stored: { editor: { wordWrap: 'no' } },
      path: 'editor.wordWrap',
      expected: true,
    },
    {
      what: 'a number given as text',
      stored: { editor: { tabWidth: '4' } },
      path: 'editor.tabWidth',
      expected: 2,
    },
    {
      what: 'a text given as null',
      stored: { general: { language: null } },
      path: 'general.language',
      expected: 'en',
    },
    {
      what: 'a text given as object',
      stored: { appearance: { theme: {} } },
      path: 'appearance.theme',
      expected: 'dark',
    },
    {
      what: 'an out-of-range number',
      stored: { editor: { tabWidth: 99 } },
      path: 'editor.tabWidth',
      expected: 2,
    },
    {
      what: 'an unknown enum value',
      stored: { appearance: { theme: 'x' } },
      path: 'appearance.theme',
      expected: 'dark',
    },
    {
      what: 'retention kept forever',
      stored: { general: { trashRetentionDays: null } },
      path: 'general.trashRetentionDays',
      expected: null,
    },
    {
      what: 'retention as text',
      stored: { general: { trashRetentionDays: '7' } },
      path: 'general.trashRetentionDays',
      expected: 30,
    },
    {
      what: 'silero null',
      stored: { recording: { silero: null } },
      path: 'recording.silero',
      expected: DEFAULT_PREFERENCES.recording.silero,
    },
    {
      what: 'silero a list',
      stored: { recording: { silero: [0.5] } },
      path: 'recording.silero',
      expected: DEFAULT_PREFERENCES.recording.silero,
    },
    {
      what: 'a partial silero',
      stored: { recording: { silero: { enterThreshold: 0.7 } } },
      path: 'recording.silero',
      expected: { enterThreshold: 0.7 },
    },
    {
      what: 'customSkins null',
      stored: { skins: { customSkins: null } },
      path: 'skins.customSkins',
      expected: [],
    },
    {
      what: 'customSkins an object',
      stored: { skins: { customSkins: { id: 'a' } } },
      path: 'skins.customSkins',
      expected: [],
    },
    {
      what: 'customSkins with stray entries',
      stored: { skins: { customSkins: [{ id: 'a' }, 3, null, 'b', [], { id: 'b' }] } },
      path: 'skins.customSkins',
      expected: [{ id: 'a' }, { id: 'b' }],
    },
  ])('$what', ({ stored, path, expected }) => {
    const [section, key] = path.split('.') as [string, string];
    const normalized = normalizePreferences({ schemaVersion: 15, ...stored }) as unknown as Record<
      string,
      Record<string, unknown>
    >;
    expect(normalized[section]?.[key]).toEqual(expected);
  });

  test('changedSections names the differing sections in document order', () => {
    const a = defaultPreferences();
    const b = { ...a, skins: { ...a.skins, activeSkinId: 'x' }, general: { ...a.general, autoSave: false } };
    expect(changedSections(a, b)).toEqual(['general', 'skins']);
    expect(changedSections(a, normalizePreferences(JSON.parse(JSON.stringify(a))))).toEqual([]);
  });
});
