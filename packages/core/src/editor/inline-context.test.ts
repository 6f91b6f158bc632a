import { describe, expect, test } from 'vitest';

import {
  buildCursorContext,
  fitLanguage,
  fitMetadata,
  inlineRequest,
  inlineSuggestionContext,
} from './inline-context';
import { joinContinuation } from './use-inline-suggestion';

describe('inlineSuggestionContext', () => {
  test.each([
    { name: 'a text of 5 characters', text: 'hello', start: 5, end: 5, expected: null },
    { name: '8 characters only with the spaces', text: '  hello  ', start: 9, end: 9, expected: null },
    {
      name: 'a sentence end',
      text: 'I walk alone.',
      start: 13,
      end: 13,
      expected: { mode: 'next-line', partialLine: 'I walk alone.' },
    },
    { name: 'an open line', text: 'I walk', start: 6, end: 6, expected: null },
    {
      name: 'an open line of a long text',
      text: 'la la la\nI walk',
      start: 15,
      end: 15,
      expected: { mode: 'complete-line', partialLine: 'I walk' },
    },
    {
      name: 'a quote after the full stop',
      text: 'She said "go."  ',
      start: 16,
      end: 16,
      expected: { mode: 'next-line', partialLine: 'She said "go."  ' },
    },
    {
      name: 'a colon and a bracket',
      text: 'Listen to me:)',
      start: 14,
      end: 14,
      expected: { mode: 'next-line', partialLine: 'Listen to me:)' },
    },
    {
      name: 'a blank line',
      text: 'I walk alone.\n',
      start: 14,
      end: 14,
      expected: { mode: 'next-line', partialLine: '' },
    },
    {
      name: 'a line end before more lines',
      text: 'I walk alone\nnext',
      start: 12,
      end: 12,
      expected: { mode: 'complete-line', partialLine: 'I walk alone' },
    },
    { name: 'mid-line', text: 'I walk alone.', start: 6, end: 6, expected: null },
    { name: 'a selection', text: 'I walk alone.', start: 2, end: 6, expected: null },
    { name: 'beyond the text', text: 'I walk alone.', start: 14, end: 14, expected: null },
  ])('$name', ({ text, start, end, expected }) => {
    expect(inlineSuggestionContext(text, start, end)).toEqual(expected);
  });
});

describe('buildCursorContext', () => {
  const song = [
    '(Chorus)',
    'one',
    'two  ',
    '',
    'three',
    'four',
    'five',
    'six',
    'seven',
    'eight',
    'nine',
  ].join('\n');
  test.each([
    {
      name: 'under "(Chorus)", four lines each way',
      caret: song.indexOf('five') + 4,
      expected: {
        before: ['two', 'three', 'four'],
        after: ['six', 'seven', 'eight', 'nine'],
        section: 'chorus',
      },
    },
    {
      name: 'the first line',
      caret: 0,
      expected: { before: [], after: ['one', 'two', 'three'], section: 'chorus' },
    },
    {
      name: 'under "[Intro]"',
      text: 'x\n[Intro 2]\nla',
      caret: 13,
      expected: { before: ['x', '[Intro 2]'], after: [], section: 'intro' },
    },
    {
      name: 'no section',
      text: 'la\n[Hook]\nla',
      caret: 12,
      expected: { before: ['la', '[Hook]'], after: [] },
    },
    { name: 'a caret beyond the text', text: 'a\nb', caret: 99, expected: { before: ['a'], after: [] } },
  ])('$name', ({ text = song, caret, expected }) => {
    expect(buildCursorContext(text, caret)).toEqual(expected);
  });
});

describe('what an AI request may carry', () => {
  test.each([
    { bpm: 30, kept: undefined },
    { bpm: 40, kept: 40 },
    { bpm: 240, kept: 240 },
    { bpm: 241, kept: undefined },
    { bpm: null, kept: undefined },
  ])('bpm $bpm', ({ bpm, kept }) => {
    expect(fitMetadata({ bpm }).bpm).toBe(kept);
  });

  test('a genre over 50 or a key over 20 is left out; null counts as absent', () => {
    expect(fitMetadata({ genre: 'g'.repeat(51), key: 'k'.repeat(21) })).toEqual({});
    expect(fitMetadata({ genre: 'g'.repeat(50), key: 'k'.repeat(20) })).toEqual({
      genre: 'g'.repeat(50),
      key: 'k'.repeat(20),
    });
    expect(fitMetadata({ genre: null, key: null, bpm: null })).toEqual({});
    expect(fitLanguage('')).toBeUndefined();
    expect(fitLanguage('l'.repeat(11))).toBeUndefined();
    expect(fitLanguage(' de ')).toBe('de');
  });

  test('60,000 characters at 30 BPM: the 50,000 ending at the caret, without bpm, lines cut to their last 500', () => {
    const long = 'x'.repeat(700);
    const text = `${'a'.repeat(60_000)}\n${long}\n${long}`;
    const caret = text.length;
    const context = inlineSuggestionContext(text, caret, caret)!;
    const request = inlineRequest({
      text,
      caret,
      context,
      song: { bpm: 30, genre: 'pop' },
      tone: 'natural',
      songId: 's1',
    });
    expect(request.lyrics).toHaveLength(50_000);
    expect(text.endsWith(request.lyrics)).toBe(true);
    expect(request.bpm).toBeUndefined();
    expect(request.genre).toBe('pop');
    expect(request.partialLine).toBe('x'.repeat(500));
    expect(request.cursorContext.before.map((line) => line.length)).toEqual([500, 500]);
  });

  test('a text within the limit goes whole, the lines after the caret too', () => {
    const text = 'I walk\nalong the river';
    const request = inlineRequest({
      text,
      caret: 6,
      context: inlineSuggestionContext(text, 6, 6)!,
      song: {},
      tone: 'raw',
    });
    expect(request).toEqual({
      lyrics: text,
      tone: 'raw',
      mode: 'complete-line',
      partialLine: 'I walk',
      cursorContext: { before: [], after: ['along the river'] },
    });
  });
});

test.each([
  ['t', 'And every window', ' And every window'],
  [',', 'beside the river', ' beside the river'],
  [' ', 'beside the river', 'beside the river'],
  ['t', ' beside the river', ' beside the river'],
  ['t', ', and the rain', ', and the rain'],
  ['n', "'til dawn", " 'til dawn"],
  ['', 'beside the river', 'beside the river'],
])('an ending after %j reads %j as %j', (before, ending, expected) => {
  expect(joinContinuation(before, ending)).toBe(expected);
});
