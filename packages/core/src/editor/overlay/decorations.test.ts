import { describe, expect, test } from 'vitest';

import { defaultPreferences } from '../../prefs';
import { buildLineInfos, findSections } from '../sections';
import { rhymeBackground } from './colours';
import {
  buildOverlayDecorations,
  needsOverlay,
  paragraphRange,
  type OverlayContext,
  type OverlayPreferences,
  type RhymeGroups,
} from './decorations';
import { renderOverlaySegments } from './segments';

const editor = (patch: Partial<OverlayPreferences> = {}) => ({ ...defaultPreferences().editor, ...patch });
const none: OverlayContext = {
  selectedWord: null,
  cursorLine: null,
  rhymeGroups: null,
  stressPatterns: null,
};

function build(text: string, patch: Partial<OverlayPreferences>, context: Partial<OverlayContext> = {}) {
  const prefs = editor(patch);
  return buildOverlayDecorations(
    text,
    buildLineInfos(text, prefs),
    findSections(text, prefs),
    { editor: prefs },
    {
      ...none,
      ...context,
    },
  );
}

/** What each mark covers, as text, with its classes. */
const covered = (text: string, patch: Partial<OverlayPreferences>, context: Partial<OverlayContext> = {}) =>
  build(text, patch, context).map((d) => [text.slice(d.start, d.end), d.classes.join(' ')]);

const group = (color: string) => ({ suffixKey: 'AA R T', color, words: new Set(['heart', 'apart']) });

describe('needsOverlay', () => {
  test('off by default; any one mark turns it on', () => {
    expect(needsOverlay(editor())).toBe(false);
    for (const key of [
      'rhymeHighlighting',
      'syllableStressHighlighting',
      'sectionColorCoding',
      'focusMode',
      'matchingWordHighlight',
      'showWhitespace',
      'showLineEndings',
    ] as const)
      expect(needsOverlay(editor({ [key]: true }))).toBe(true);
  });
});

describe('section colours', () => {
  test('a known section spans header to its last text; an unknown one and the lines before get none', () => {
    const text = 'intro line\n[Chorus 2]\nla la\n\n[Hook]\nhey\n[Bridge]\nend';
    expect(covered(text, { sectionColorCoding: true })).toEqual([
      ['[Chorus 2]\nla la\n', 'section-chorus'],
      ['[Bridge]\nend', 'section-bridge'],
    ]);
  });
});

describe('focus dimming', () => {
  const text = 'one\ntwo\n\nthree\nfour\n\nfive';
  test.each([
    // The caret's paragraph stays lit; blank lines are never dimmed.
    [1, ['three', 'four', 'five']],
    [3, ['one', 'two', 'five']],
    // A blank caret line is a paragraph of its own: every line with text dims.
    [2, ['one', 'two', 'three', 'four', 'five']],
    // Past the end: the last line's paragraph.
    [99, ['one', 'two', 'three', 'four']],
  ])('caret on line %i dims %j', (cursorLine, dimmed) => {
    expect(covered(text, { focusMode: true }, { cursorLine }).map(([t]) => t)).toEqual(dimmed);
  });

  test('no caret line seen yet dims nothing', () => {
    expect(build(text, { focusMode: true })).toEqual([]);
  });

  test('paragraphRange of an empty list of lines is empty', () => {
    expect(paragraphRange([], 0)).toEqual({ first: 0, last: -1 });
  });
});

describe('rhyme highlights', () => {
  const text = 'my Heart\nfar apart\nnight';
  const groups: RhymeGroups = new Map([
    ['heart', group('#11223340')],
    ['apart', group('#11223340')],
  ]);
  const backgrounds = (rhymeHighlightColor: string) =>
    build(text, { rhymeHighlighting: true, rhymeHighlightColor }, { rhymeGroups: groups }).map((d) => [
      text.slice(d.start, d.end),
      d.style?.background,
    ]);

  test('each line end with a group is marked, in the configured colour at a quarter', () => {
    expect(backgrounds('#9D4EDD')).toEqual([
      ['Heart', '#9D4EDD40'],
      ['apart', '#9D4EDD40'],
    ]);
  });

  test("with no configured colour each group shows the service's colour", () => {
    expect(backgrounds('')).toEqual([
      ['Heart', '#11223340'],
      ['apart', '#11223340'],
    ]);
  });

  test.each([
    ['#9D4EDD', '#112233', '#9D4EDD40'],
    ['', '#112233', '#112233'],
    ['', '#11223340', '#11223340'],
    ['red', '#11223340', '#11223340'],
    ['#9D4EDD40', '#112233', '#112233'],
    ['', 'red', '#9D4EDD40'],
    ['', 'url(x)', '#9D4EDD40'],
    ['', '#1122', '#9D4EDD40'],
    ['javascript:', '', '#9D4EDD40'],
  ])('configured %j with group colour %j draws %j', (configured, color, expected) => {
    expect(rhymeBackground(configured, color)).toBe(expected);
  });
});

describe('stress marks', () => {
  test.each([
    ['1-0', true],
    ['0-1-0', true],
    ['1', true],
    ['0-2', false],
    ['10', false],
    ['', false],
  ])('pattern %j marks the word: %s', (pattern, marked) => {
    const marks = build(
      'Table',
      { syllableStressHighlighting: true },
      { stressPatterns: new Map([['table', pattern]]) },
    );
    expect(marks.length > 0).toBe(marked);
  });

  test('the whole run is marked, apostrophes and all (\u2019 too); accented letters end a run', () => {
    const patterns = new Map([
      ['dont', '1'],
      ['caf', '1'],
      ['its', '1'],
    ]);
    expect(covered('it\u2019s', { syllableStressHighlighting: true }, { stressPatterns: patterns })).toEqual([
      ['it\u2019s', 'stress-primary'],
    ]);
    expect(covered("Don't café", { syllableStressHighlighting: true }, { stressPatterns: patterns })).toEqual(
      [
        ["Don't", 'stress-primary'],
        ['caf', 'stress-primary'],
      ],
    );
  });
});

describe('matching words', () => {
  const text = 'Love is love, lovely\nglove love_ (love)';
  test('whole words, any case; not inside longer words', () => {
    expect(covered(text, { matchingWordHighlight: true }, { selectedWord: 'love' })).toEqual([
      ['Love', 'match-hl'],
      ['love', 'match-hl'],
      ['love', 'match-hl'],
    ]);
  });
  test.each([['I'], [''], [null]])('a selection of %j marks nothing', (selectedWord) => {
    expect(build('I am I', { matchingWordHighlight: true }, { selectedWord })).toEqual([]);
  });
  test('the selected word is taken literally', () => {
    expect(build('a1b axb', { matchingWordHighlight: true }, { selectedWord: 'a.b' })).toEqual([]);
  });
});

describe('whitespace and line endings', () => {
  test("only whitespace: 'a b' is a, a dot, b", () => {
    expect(renderOverlaySegments('a b', build('a b', { showWhitespace: true }))).toEqual([
      { text: 'a' },
      { text: ' ', className: 'ws-dot', replacement: '·' },
      { text: 'b' },
    ]);
  });

  test('markers come out in text order; a space after a line break is still drawn', () => {
    const text = 'a\t\n b\n';
    expect(
      build(text, { showWhitespace: true, showLineEndings: true }).map((d) => [
        d.start,
        d.replacement,
        d.classes,
      ]),
    ).toEqual([
      [1, '→', ['ws-tab']],
      [2, '¶\n', ['ws-eol']],
      [3, '·', ['ws-dot']],
      [5, '¶\n', ['ws-eol']],
    ]);
  });

  test('a section cut around the marker of its space gives three spans', () => {
    const text = '[Verse]\nx y';
    expect(covered(text, { sectionColorCoding: true, showWhitespace: true })).toEqual([
      ['[Verse]\nx', 'section-verse'],
      [' ', 'ws-dot'],
      ['y', 'section-verse'],
    ]);
  });
});

test('every mark at once stays ordered and without overlaps', () => {
  const text = '[Chorus]\nmy heart is  love\n\tlove apart\n\n[Verse]\nlove';
  const marks = build(
    text,
    {
      sectionColorCoding: true,
      focusMode: true,
      rhymeHighlighting: true,
      syllableStressHighlighting: true,
      matchingWordHighlight: true,
      showWhitespace: true,
      showLineEndings: true,
    },
    {
      cursorLine: 5,
      selectedWord: 'love',
      rhymeGroups: new Map([
        ['love', group('#11223340')],
        ['apart', group('#44556640')],
      ]),
      stressPatterns: new Map([['love', '1']]),
    },
  );
  for (let i = 1; i < marks.length; i += 1) expect(marks[i]!.start).toBeGreaterThanOrEqual(marks[i - 1]!.end);
  const loveAtEnd = marks.find((d) => d.start === text.indexOf('love\n\t'));
  expect(loveAtEnd?.classes).toEqual([
    'section-chorus',
    'focus-dim',
    'rhyme-hl',
    'stress-primary',
    'match-hl',
  ]);
  expect(loveAtEnd?.style).toEqual({ background: '#9D4EDD40' });
});
