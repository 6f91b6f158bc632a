import { describe, expect, test } from 'vitest';

import {
  DEFAULT_SECTION_LABELS,
  buildLineInfos,
  classifySectionLabel,
  findSections,
  highestSectionNumber,
  lineEndWord,
  nextSectionLabel,
  renumberSectionLabels,
  sectionLabelContext,
  sectionLabelSuggestions,
  sectionMark,
  type SectionLabels,
} from './sections';

const defaults: SectionLabels = {
  verse: 'Verse',
  chorus: 'Chorus',
  bridge: 'Bridge',
  preChorus: 'Pre-Chorus',
  outro: 'Outro',
};

describe('header lines', () => {
  test.each([
    ['  [Chorus]  ', true],
    ['[Verse 2]\r', true],
    ['[Chorus] x', false],
    ['[]', false],
    ['[Verse', false],
    ['x [Verse]', false],
  ])('%j is a header: %s', (line, header) => {
    expect(findSections(line, defaults).length).toBe(header ? 1 : 0);
  });
});

describe('classifySectionLabel', () => {
  test.each([
    ['Pre-chorus', defaults, 'pre-chorus'],
    ['pre chorus', defaults, 'pre-chorus'],
    [' Prechorus 2 ', defaults, 'pre-chorus'],
    ['Intro', defaults, 'verse'],
    ['Hook', defaults, 'unknown'],
    ['CHORUS 3', defaults, 'chorus'],
    ['Bridge', defaults, 'bridge'],
    ['Outro', defaults, 'outro'],
    ['Strophe 2', { ...defaults, verse: 'Strophe' }, 'verse'],
    ['Verse 2', { ...defaults, verse: 'Strophe' }, 'verse'],
    ['Refrain', { ...defaults, chorus: 'Refrain' }, 'chorus'],
    // A blank or unusable word is skipped rather than taking every header.
    ['Chorus', { ...defaults, preChorus: '' }, 'chorus'],
    ['Hook', { ...defaults, verse: '  ' }, 'unknown'],
    ['Chorus', { ...defaults, preChorus: 'Verse]' }, 'chorus'],
  ] as const)('%j with %j is %s', (label, labels, type) => {
    expect(classifySectionLabel(label, labels)).toBe(type);
  });

  test('reads the editor preferences as well', () => {
    const editor = {
      defaultVerseLabel: 'Strophe',
      defaultChorusLabel: 'Refrain',
      defaultBridgeLabel: 'Bridge',
      defaultPreChorusLabel: 'Pre-Chorus',
      defaultOutroLabel: 'Outro',
    };
    expect(classifySectionLabel('Strophe', editor)).toBe('verse');
    expect(classifySectionLabel('Refrain 2', editor)).toBe('chorus');
  });
});

describe('sections and line infos', () => {
  const text = ["hum it", '[Verse 1]', "it's over...", '', ' [Chorus] ', "don't!"].join('\n');

  test('a header opens a section that runs to the next header or the last line', () => {
    expect(findSections(text, defaults)).toEqual([
      { type: 'verse', label: '[Verse 1]', startLine: 1, endLine: 3 },
      { type: 'chorus', label: '[Chorus]', startLine: 4, endLine: 5 },
    ]);
  });

  test('every line has its offset, section and end word; headers have none', () => {
    const [verse, chorus] = findSections(text, defaults);
    const infos = buildLineInfos(text, defaults);
    expect(infos.map((info) => [info.charOffset, info.section, info.isSectionHeader, info.endWord])).toEqual([
      [0, null, false, 'it'],
      [7, verse, true, null],
      [17, verse, false, 'over'],
      [30, verse, false, null],
      [31, chorus, true, null],
      [42, chorus, false, 'dont'],
    ]);
    const last = infos[5];
    expect(last && text.slice(last.endWordRange?.start, last.endWordRange?.end)).toBe("don't");
    expect(infos.map((info) => info.text).join('\n')).toBe(text);
  });

  test('a text without headers has no sections', () => {
    expect(findSections('one\n\ntwo', defaults)).toEqual([]);
    expect(buildLineInfos('one\n\ntwo', defaults).map((info) => info.section)).toEqual([null, null, null]);
    expect(buildLineInfos('', defaults)).toHaveLength(1);
  });
});

describe('lineEndWord', () => {
  test.each([
    ["it's over...", 0, { word: 'over', start: 5, end: 9 }],
    ["don't!", 0, { word: 'dont', start: 0, end: 5 }],
    ['don\u2019t', 0, { word: 'dont', start: 0, end: 5 }],
    ["rockin'", 10, { word: 'rockin', start: 10, end: 17 }],
    ['love 42', 3, { word: 'love', start: 3, end: 7 }],
    ['love\r', 0, { word: 'love', start: 0, end: 4 }],
    ["words '", 0, null],
    ['...', 0, null],
    ['', 0, null],
  ])('%j at %i', (line, offset, expected) => {
    expect(lineEndWord(line, offset)).toEqual(expected);
  });

  test('a long run of letters before the last word is read in one pass', () => {
    const run = 'a'.repeat(200_000);
    expect(lineEndWord(`${run}1b`, 0)).toEqual({ word: 'b', start: 200_001, end: 200_002 });
    expect(lineEndWord(`${run}!`, 0)).toEqual({ word: run, start: 0, end: 200_000 });
  });
});

describe('sectionLabelContext', () => {
  test.each([
    ['[ch', 3, { bracketStart: 0, filterText: 'ch' }],
    ['a\n  [Ve', 7, { bracketStart: 4, filterText: 'Ve' }],
    ['[', 1, { bracketStart: 0, filterText: '' }],
    ['[Cho]', 4, { bracketStart: 0, filterText: 'Cho' }],
    ['x [ch', 5, null],
    ['[Chorus]', 8, null],
    ['\n[', 0, null],
    ['[ch', 4, null],
    ['[ch', -1, null],
  ])('%j at %i', (text, caret, expected) => {
    expect(sectionLabelContext(text, caret)).toEqual(expected);
  });
});

describe('numbering', () => {
  test.each([
    ['[Verse]\n[Verse 4]', 'Verse', 4, '[Verse 5]'],
    ['[verse 2]', 'Verse', 2, '[Verse 3]'],
    ['[Verse]', 'Verse', 1, '[Verse 2]'],
    ['[Verse 1]', 'Verse', 1, '[Verse 2]'],
    ['  [Verse  3]  ', 'Verse', 3, '[Verse 4]'],
    ['[Verse2]', 'Verse', 0, '[Verse]'],
    ['[Verse 2] softly', 'Verse', 0, '[Verse]'],
    ['', 'Chorus', 0, '[Chorus]'],
    ['[Vx 2]', 'V.', 0, '[V.]'],
    ['[V. 2]', 'V.', 2, '[V. 3]'],
  ])('%j for %j', (text, word, highest, next) => {
    expect(highestSectionNumber(text, word)).toBe(highest);
    expect(nextSectionLabel(text, word)).toBe(next);
  });
});

describe('sectionLabelSuggestions', () => {
  const labels = (text: string, caret = text.length, words = DEFAULT_SECTION_LABELS) =>
    sectionLabelSuggestions(text, caret, words).map((suggestion) => suggestion.label);

  test.each([
    ['[Chorus]\nla\n[ch', ['[Chorus 2]']],
    ['[', ['[Verse]', '[Chorus]', '[Pre-Chorus]', '[Bridge]', '[Outro]']],
    ['[Verse 1]\n[PRE', ['[Pre-Chorus]']],
    ['[Verse 1]\nla', []],
    ['[x', []],
  ])('%j', (text, expected) => {
    expect(labels(text)).toEqual(expected);
  });

  test('the header being typed does not count, even with its "]" already there', () => {
    expect(labels('[Chorus]', 7)).toEqual(['[Chorus]']);
  });

  test('a blank label or one that would not make a header is not offered', () => {
    const words = { ...DEFAULT_SECTION_LABELS, verseLabel: ' ', chorusLabel: 'Chorus]', bridgeLabel: 'Bri\ndge' };
    expect(labels('[', 1, words)).toEqual(['[Pre-Chorus]', '[Outro]']);
  });
});

describe('renumberSectionLabels', () => {
  test.each([
    {
      existing: '[Verse 1]\nla\n[Chorus]\nla',
      inserted: '[Verse 1]\nnew\n[Chorus]\n[Verse 2]',
      labels: DEFAULT_SECTION_LABELS,
      expected: '[Verse 2]\nnew\n[Chorus 2]\n[Verse 3]',
    },
    { existing: '', inserted: '[Verse 1]\n[Verse 1]', labels: DEFAULT_SECTION_LABELS, expected: '[Verse]\n[Verse 2]' },
    {
      existing: '[Bridge]',
      inserted: '[Hook 1]\n[bridge softly]\nVerse 1',
      labels: DEFAULT_SECTION_LABELS,
      expected: '[Hook 1]\n[Bridge 2]\nVerse 1',
    },
    {
      existing: '[Strophe]',
      inserted: '[Strophe]\n[Chorus 3]',
      labels: { ...DEFAULT_SECTION_LABELS, verseLabel: 'Strophe' },
      expected: '[Strophe 2]\n[Chorus]',
    },
    // A blank word would turn every header into "[]"; one holding "]" into a non-header.
    {
      existing: '[Chorus]',
      inserted: '[Verse 1]\n[Chorus]',
      labels: { ...DEFAULT_SECTION_LABELS, verseLabel: '' },
      expected: '[Verse 1]\n[Chorus 2]',
    },
    {
      existing: '',
      inserted: '[Verse 1]',
      labels: { ...DEFAULT_SECTION_LABELS, verseLabel: 'Verse]' },
      expected: '[Verse 1]',
    },
  ])('$inserted after $existing', ({ existing, inserted, labels, expected }) => {
    expect(renumberSectionLabels(existing, inserted, labels)).toBe(expected);
  });

  test('the default labels apply when none are given', () => {
    expect(renumberSectionLabels('[Outro]', '[Outro]')).toBe('[Outro 2]');
  });
});

describe('sectionMark', () => {
  test.each([
    ['verse', '[Verse 2]', 'V2'],
    ['chorus', '[Chorus]', 'C'],
    ['pre-chorus', '[Pre-Chorus 12]', 'PC12'],
    ['bridge', '[Bridge]', 'B'],
    ['outro', '[Outro 1 of 2]', 'O1'],
    ['unknown', '[Hook 3]', '?3'],
  ] as const)('%s %j -> %j', (type, label, mark) => {
    expect(sectionMark({ type, label, startLine: 0, endLine: 0 })).toBe(mark);
  });
});
