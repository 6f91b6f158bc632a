import { describe, expect, test } from 'vitest';

import { defaultSection } from '../../prefs';
import { BUILT_IN_SKINS, DEFAULT_SKIN_ID } from './built-in';
import { skinExportName, skinFileName } from './file-name';
import { parseSkinFile } from './parse-skin-file';

const FIXED_ID = '11111111-2222-4333-8444-555555555555';
const NOW = new Date('2026-12-01T10:00:00.000Z');
const parse = (text: string) => parseSkinFile(text, { newId: () => FIXED_ID, now: () => NOW });
const file = (fields: Record<string, unknown> = {}) =>
  JSON.stringify({ id: 'x', name: 'Mine', schemaVersion: 1, values: {}, ...fields });

/** A file of exactly `length` characters: a valid skin padded inside its description. */
function fileOfLength(length: number): string {
  const bare = file({ description: '' });
  return file({ description: ' '.repeat(length - bare.length) });
}

describe('parseSkinFile refuses, in this order', () => {
  test.each([
    {
      what: 'one character over the limit',
      text: fileOfLength(262_145),
      error: 'This skin file is too large to import.',
    },
    {
      what: 'an oversized text that is not JSON either',
      text: '{'.repeat(262_145),
      error: 'This skin file is too large to import.',
    },
    { what: 'a cut-off document', text: '{', error: 'Not a valid skin file.' },
    { what: 'binary bytes', text: '\u0000\u00ff\u0089PNG\r\n', error: 'Not a valid skin file.' },
    { what: 'the empty text', text: '', error: 'Not a valid skin file.' },
    {
      what: 'no values',
      text: JSON.stringify({ id: 'x', name: 'n', schemaVersion: 1 }),
      error: 'This skin file is corrupted or incomplete.',
    },
    {
      what: 'an id that is a number',
      text: file({ id: 7 }),
      error: 'This skin file is corrupted or incomplete.',
    },
    {
      what: 'values a list',
      text: file({ values: [] }),
      error: 'This skin file is corrupted or incomplete.',
    },
    {
      what: 'schemaVersion a text',
      text: file({ schemaVersion: '1' }),
      error: 'This skin file is corrupted or incomplete.',
    },
    { what: 'a list at the top', text: '[]', error: 'This skin file is corrupted or incomplete.' },
    { what: 'null', text: 'null', error: 'This skin file is corrupted or incomplete.' },
    {
      what: 'a newer format that is also incomplete',
      text: JSON.stringify({ schemaVersion: 2 }),
      error: 'This skin file is corrupted or incomplete.',
    },
    {
      what: 'schemaVersion 2',
      text: file({ schemaVersion: 2 }),
      error: 'This skin requires a newer version of Versari.',
    },
  ])('$what', ({ text, error }) => {
    expect(parse(text)).toEqual({ ok: false, error });
  });

  test('exactly 262,144 characters is accepted', () => {
    const text = fileOfLength(262_144);
    expect(text).toHaveLength(262_144);
    expect(parse(text).ok).toBe(true);
  });
});

describe('parseSkinFile tames what it accepts', () => {
  const values = (fields: Record<string, unknown>) => {
    const result = parse(file({ values: fields }));
    if (!result.ok) throw new Error(result.error);
    return result.skin.values;
  };
  const defaults = defaultSection('appearance');

  test('hostile values take the default, numbers out of range are clamped', () => {
    // JSON.parse reads an overlong exponent as Infinity.
    const infinite = parse('{"id":"x","name":"n","schemaVersion":1,"values":{"lineHeight":1e999}}');
    expect(infinite.ok && infinite.skin.values.lineHeight).toBe(defaults.lineHeight);
    expect(
      values({
        accentColor: 'red;background:url(x)',
        backgroundColor: 'url(http://example.invalid/x.png)',
        gradientEndColor: '#12345', // five digits
        uiBrightness: 0,
        sidebarWidth: 100_000,
        uiSaturation: -5,
        editorFontFamily: 'x;}',
        uiFontFamily: 'serif', // an editor font, not an interface font
        theme: 'sepia',
        glassEffects: 'false',
      }),
    ).toEqual({ ...defaults, uiBrightness: 50, sidebarWidth: 380, uiSaturation: 50 });
  });

  test('good values are kept as written; wrong types and unknown fields are dropped', () => {
    const result = values({
      theme: 'light',
      accentColor: '#abc',
      backgroundColor: '#A1B2C3',
      accentColour: '#ffffff',
      editorFontSize: '18',
      letterSpacing: -50,
      lineHeight: 2.25,
      editorFontFamily: 'humanist',
      glassEffects: false,
    });
    expect(result).toEqual({
      ...defaults,
      theme: 'light',
      accentColor: '#abc',
      backgroundColor: '#A1B2C3',
      letterSpacing: -50,
      lineHeight: 2.25,
      editorFontFamily: 'humanist',
      glassEffects: false,
    });
    expect(Object.keys(result)).toEqual(Object.keys(defaults));
  });

  test('schemaVersion 0 is read as the current format', () => {
    const result = parse(file({ schemaVersion: 0, values: { accentColor: '#00ff00' } }));
    expect(result.ok && result.skin.schemaVersion).toBe(1);
    expect(result.ok && result.skin.values.accentColor).toBe('#00ff00');
  });

  test('the record: a new id, custom, fields cut, times kept or now', () => {
    const result = parse(
      file({
        id: 'vibe-coding',
        builtIn: true,
        name: 'n'.repeat(250),
        description: 'd'.repeat(250),
        author: 42,
        tags: [...Array.from({ length: 60 }, (_, i) => `t${i}`), 'late'].map((t, i) => (i === 3 ? 5 : t)),
        version: 3,
        createdAt: '2026-01-01T00:00:00.000Z',
        updatedAt: '',
      }),
    );
    if (!result.ok) throw new Error(result.error);
    const { skin } = result;
    expect(skin).toMatchObject({
      id: FIXED_ID,
      builtIn: false,
      schemaVersion: 1,
      version: 3,
      author: '',
      createdAt: '2026-01-01T00:00:00.000Z',
      updatedAt: NOW.toISOString(),
    });
    expect(skin.name).toHaveLength(200);
    expect(skin.description).toHaveLength(200);
    // The number among them is left out, then the first fifty texts are kept.
    expect(skin.tags).toHaveLength(50);
    expect(skin.tags.slice(0, 4)).toEqual(['t0', 't1', 't2', 't4']);
    expect(skin.tags.at(-1)).toBe('t50');
  });

  test.each([
    { name: '', shown: 'Imported Skin' },
    { name: '   ', shown: '   ' },
    { name: 'Mine', shown: 'Mine' },
  ])('name "$name" -> "$shown"', ({ name, shown }) => {
    const result = parse(file({ name }));
    expect(result.ok && result.skin.name).toBe(shown);
  });

  test.each([
    { what: 'a version that is a text', version: '2', kept: 1 },
    { what: 'no version', version: undefined, kept: 1 },
    { what: 'a fractional version', version: 1.5, kept: 1.5 },
  ])('$what', ({ version, kept }) => {
    const result = parse(file({ version }));
    expect(result.ok && result.skin.version).toBe(kept);
  });
});

describe('the export file name', () => {
  test.each([
    { name: 'Retro Terminal', file: 'Retro_Terminal' },
    { name: '__x__', file: 'x' },
    { name: '   ', file: 'skin' },
    { name: '', file: 'skin' },
    { name: 'a/b\\c?d%e*f:g|h"i<j>k', file: 'a_b_c_d_e_f_g_h_i_j_k' },
    { name: ' Hip/Cool ', file: 'Hip_Cool' },
    { name: 'tab\t\nand  more', file: 'tab_and_more' },
    { name: '???', file: 'skin' },
  ])('"$name" -> "$file"', ({ name, file: expected }) => {
    expect(skinFileName(name)).toBe(expected);
  });

  test('carries the skin extension', () => {
    expect(skinExportName('Retro Terminal')).toBe('Retro_Terminal.skn');
  });
});

describe('the built-in skins', () => {
  test('ten, in gallery order, each a complete appearance section that survives its own import', () => {
    expect(BUILT_IN_SKINS.map((skin) => skin.id)).toEqual([
      'vibe-coding',
      'modern',
      'hip-cool',
      'formal',
      'retro-terminal',
      'midnight-tide',
      'golden-hour',
      'synthwave',
      'crimson-noir',
      'daybreak',
    ]);
    expect(BUILT_IN_SKINS[0]!.id).toBe(DEFAULT_SKIN_ID);
    expect(BUILT_IN_SKINS[0]!.values).toEqual(defaultSection('appearance'));
    for (const skin of BUILT_IN_SKINS) {
      expect(Object.keys(skin)).toEqual([
        'id',
        'name',
        'description',
        'author',
        'tags',
        'version',
        'schemaVersion',
        'builtIn',
        'createdAt',
        'updatedAt',
        'values',
      ]);
      expect(Object.keys(skin.values)).toEqual(Object.keys(defaultSection('appearance')));
      // The taming of imported files must never change a shipped skin.
      const back = parse(JSON.stringify(skin, null, 2));
      expect(back.ok && back.skin.values).toEqual(skin.values);
      expect(back.ok && back.skin).toMatchObject({ builtIn: false, id: FIXED_ID, name: skin.name });
    }
  });
});
