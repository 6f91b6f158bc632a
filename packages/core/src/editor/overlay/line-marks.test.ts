import { describe, expect, test } from 'vitest';

import { defaultPreferences } from '../../prefs';
import { buildLineInfos, findSections } from '../sections';
import { buildOverlayDecorations, type OverlayContext, type OverlayPreferences } from './decorations';
import { OverlayMarks } from './line-marks';

const everyMark = {
  ...defaultPreferences().editor,
  sectionColorCoding: true,
  focusMode: true,
  rhymeHighlighting: true,
  syllableStressHighlighting: true,
  matchingWordHighlight: true,
  showWhitespace: true,
  showLineEndings: true,
};

const group = { suffixKey: 'AA R T', color: '#11223340', words: ['heart', 'apart'] };
const baseContext: OverlayContext = {
  selectedWord: 'love',
  cursorLine: 2,
  rhymeGroups: new Map([
    ['heart', group],
    ['apart', group],
    ['love', group],
  ]),
  stressPatterns: new Map([
    ['love', '1'],
    ['apart', '0-1'],
    ['heart', '1'],
    ['dont', '1'],
  ]),
};

const fewerRhymes = new Map([['heart', group]]);

/** A small seeded generator, so that a failing sequence is the same on every run. */
function random(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pieces that make every kind of mark: headers of known and unknown kinds, rhyming and stressed words, the
// selected word, spaces and tabs, blank lines.
const PIECES = [
  'love',
  'my heart',
  ' apart',
  "don't",
  '\t',
  '  ',
  '\n',
  '\n\n',
  '[Chorus]\n',
  '\n[Verse 2]\n',
  '[Hook]',
  '[',
  ']',
  'café ',
  'Love, love',
];

type Edit = (text: string, at: number, pick: () => number) => string;

const EDITS: Record<string, Edit> = {
  insert: (text, at, pick) =>
    text.slice(0, at) + PIECES[Math.floor(pick() * PIECES.length)]! + text.slice(at),
  delete: (text, at, pick) => text.slice(0, at) + text.slice(at + 1 + Math.floor(pick() * 3)),
  paste: (text, at, pick) => {
    const lines = Array.from({ length: 1 + Math.floor(pick() * 4) }, (_, i) =>
      i % 2 === 0 ? '[Bridge]' : 'far apart love',
    );
    return text.slice(0, at) + lines.join('\n') + text.slice(at);
  },
  join: (text, at) => {
    const feed = text.indexOf('\n', at);
    return feed === -1 ? text : text.slice(0, feed) + text.slice(feed + 1);
  },
  split: (text, at) => `${text.slice(0, at)}\n${text.slice(at)}`,
  headerTyped: (text, at) => {
    const start = text.lastIndexOf('\n', at - 1) + 1;
    return `${text.slice(0, start)}[Outro]\n${text.slice(start)}`;
  },
  headerRemoved: (text) => {
    const header = /\[[^\]\n]*\]\n?/.exec(text);
    return header ? text.slice(0, header.index) + text.slice(header.index + header[0].length) : text;
  },
};

function fromScratch(text: string, editor: OverlayPreferences & typeof everyMark, context: OverlayContext) {
  return buildOverlayDecorations(
    text,
    buildLineInfos(text, editor),
    findSections(text, editor),
    { editor },
    context,
  );
}

describe('kept line marks', () => {
  test.each([1, 2, 3, 4, 5, 6, 7, 8])(
    'after every step of random edits (seed %i) they equal the marks built from scratch',
    (seed) => {
      const pick = random(seed);
      const names = Object.keys(EDITS);
      const marks = new OverlayMarks();
      let text = '[Verse]\nmy heart\nfar apart love\n\n[Chorus]\nlove  me\tdo\n';
      let context = baseContext;
      for (let step = 0; step < 120; step += 1) {
        const name = names[Math.floor(pick() * names.length)]!;
        text = EDITS[name]!(text, Math.floor(pick() * (text.length + 1)), pick);
        // Now and then the caret moves, or a new answer of the service comes, as while typing.
        if (pick() < 0.2) context = { ...context, cursorLine: Math.floor(pick() * 12) };
        // A new stress answer: the same words, or one word's stress changed.
        if (pick() < 0.1) {
          const patterns = new Map(context.stressPatterns);
          if (pick() < 0.5) patterns.set('love', patterns.get('love') === '1' ? '0' : '1');
          context = { ...context, stressPatterns: patterns };
        }
        if (pick() < 0.05) context = { ...context, selectedWord: pick() < 0.5 ? 'apart' : 'love' };
        if (pick() < 0.1)
          context = { ...context, rhymeGroups: pick() < 0.5 ? fewerRhymes : baseContext.rhymeGroups };
        const lines = buildLineInfos(text, everyMark);
        marks.update(lines, text.length, everyMark, context);
        const fresh = new OverlayMarks();
        fresh.update(lines, text.length, everyMark, context);
        const where = `${name} at step ${step}: ${JSON.stringify(text)}`;
        expect(marks.decorations(), where).toEqual(fromScratch(text, everyMark, context));
        expect(marks.segments(0, lines.length), where).toEqual(fresh.segments(0, lines.length));
      }
    },
  );

  test.each([
    ['no marks at all', { ...defaultPreferences().editor }],
    ['section colours only', { ...defaultPreferences().editor, sectionColorCoding: true }],
    [
      'line endings with section colours',
      { ...defaultPreferences().editor, sectionColorCoding: true, showLineEndings: true },
    ],
    ['every mark', everyMark],
  ])('with %s, a section spanning blank and empty lines is one span as from scratch', (_, editor) => {
    const text = '[Verse]\n\nmy heart\n\t\n[Hook]\nx\n[Chorus]\n';
    const marks = new OverlayMarks();
    marks.update(buildLineInfos(text, editor), text.length, editor, baseContext);
    expect(marks.decorations()).toEqual(fromScratch(text, editor, baseContext));
  });

  test('a keystroke rebuilds the touched line only: every other line keeps its very segments', () => {
    const text = '[Verse]\nmy heart\nfar apart love\n\nlast line';
    const marks = new OverlayMarks();
    const lines = buildLineInfos(text, everyMark);
    marks.update(lines, text.length, everyMark, baseContext);
    const before = marks.segments(0, lines.length);
    const edited = text.replace('far apart', 'far apartx');
    const after = buildLineInfos(edited, everyMark);
    marks.update(after, edited.length, everyMark, baseContext);
    const now = marks.segments(0, after.length);
    expect(now.map((segments, i) => segments === before[i])).toEqual([true, true, false, true, true]);
  });

  test('a new stress answer rebuilds only the lines whose stressed words it changed', () => {
    const text = '[Verse]\nmy heart\nfar apart love\n\nlast line';
    const lines = buildLineInfos(text, everyMark);
    const marks = new OverlayMarks();
    marks.update(lines, text.length, everyMark, baseContext);
    const before = marks.segments(0, lines.length);
    const patterns = new Map(baseContext.stressPatterns);
    marks.update(lines, text.length, everyMark, { ...baseContext, stressPatterns: new Map(patterns) });
    expect(marks.segments(0, lines.length).every((segments, i) => segments === before[i])).toBe(true);
    patterns.set('heart', '0');
    marks.update(lines, text.length, everyMark, { ...baseContext, stressPatterns: patterns });
    const now = marks.segments(0, lines.length);
    expect(now.map((segments, i) => segments === before[i])).toEqual([true, false, true, true, true]);
  });
});
