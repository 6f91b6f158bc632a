import { describe, expect, test } from 'vitest';

import {
  autoSaveDelay,
  backspaceChars,
  blockInsertion,
  importedLyrics,
  insertIndent,
  newlineKeepingIndent,
  plainInsertion,
  processLyrics,
  scratchWord,
  trimSelectionEnd,
  wordAt,
} from './editor-text';

/** "ab|c" or "x[ab]y": the text with its caret or selection marked. */
function parse(marked: string): { text: string; start: number; end: number } {
  const caret = marked.indexOf('|');
  if (caret !== -1) return { text: marked.replace('|', ''), start: caret, end: caret };
  const start = marked.indexOf('[');
  const end = marked.indexOf(']') - 1;
  return { text: marked.replace('[', '').replace(']', ''), start, end };
}
const mark = (edit: { text: string; caret: number } | null) =>
  edit && edit.text.slice(0, edit.caret) + '|' + edit.text.slice(edit.caret);

describe('processLyrics', () => {
  const both = { trimTrailingWhitespace: true, insertFinalNewline: true };
  test.each([
    ['a  \nb\t', both, 'a\nb\n'],
    ['', both, ''],
    ['  \n', both, '\n'],
    ['a  \nb', { trimTrailingWhitespace: false, insertFinalNewline: true }, 'a  \nb\n'],
    ['a \nb ', { trimTrailingWhitespace: true, insertFinalNewline: false }, 'a\nb'],
    ['  keep leading\n', both, '  keep leading\n'],
  ])('%j -> %j', (text, options, expected) => {
    expect(processLyrics(text, options)).toBe(expected);
  });
});

describe('wordAt', () => {
  test.each([
    ['I am', 0, null],
    ["I don't know", 4, { word: 'dont', start: 2, end: 7 }],
    ['love', 4, { word: 'love', start: 0, end: 4 }],
    ['my love', 2, { word: 'my', start: 0, end: 2 }],
    ['a b', 1, null],
    ['word', 5, null],
    ['word', -1, null],
    ['', 0, null],
  ])('%j at %i', (text, position, expected) => {
    expect(wordAt(text, position)).toEqual(expected);
  });
});

describe('plain insertion of "love"', () => {
  test.each([
    ['my|', 'my love|'],
    ['|', 'love|'],
    ['my |', 'my love|'],
    ['my\n|', 'my\nlove|'],
    ['my\t|', 'my\t love|'],
    ['x[ab]y', 'x love|y'],
  ])('%j -> %j', (marked, expected) => {
    const { text, start, end } = parse(marked);
    expect(mark(plainInsertion(text, start, end, 'love'))).toBe(expected);
  });
});

describe('scratch and backspace', () => {
  test.each([
    ['hello world |', 'hello | '],
    ['hello world|', 'hello |'],
    ['one|', '|'],
    ['   |', null],
    ['|', null],
  ])('scratch %j -> %j', (marked, expected) => {
    const { text, start } = parse(marked);
    expect(mark(scratchWord(text, start))).toBe(expected);
  });

  test.each([
    ['abc|', 2, 'a|'],
    ['ab|c', 5, '|c'],
    ['abc|', 0, 'abc|'],
  ])('backspace %j by %i -> %j', (marked, count, expected) => {
    const { text, start } = parse(marked);
    expect(mark(backspaceChars(text, start, count))).toBe(expected);
  });
});

describe('indentation', () => {
  test.each([
    ['a|b', { indentStyle: 'spaces', tabWidth: 2 }, 'a  |b'],
    ['a|b', { indentStyle: 'spaces', tabWidth: 4 }, 'a    |b'],
    ['a|b', { indentStyle: 'tabs', tabWidth: 4 }, 'a\t|b'],
    ['x[ab]y', { indentStyle: 'spaces', tabWidth: 2 }, 'x  |y'],
  ] as const)('Tab in %j', (marked, options, expected) => {
    const { text, start, end } = parse(marked);
    expect(mark(insertIndent(text, start, end, options))).toBe(expected);
  });

  test.each([
    ['  hook|', '  hook\n  |'],
    ['verse\n\t line|', 'verse\n\t line\n\t |'],
    [' | hook', ' \n | hook'],
    ['hook|', null],
    ['a\nhook|', null],
  ])('Enter in %j', (marked, expected) => {
    const { text, start, end } = parse(marked);
    expect(mark(newlineKeepingIndent(text, start, end))).toBe(expected);
  });
});

describe('autoSaveDelay', () => {
  test.each([
    [true, 5, 5000],
    [true, 0, 1000],
    [true, 2.5, 2500],
    [true, 'soon', 5000],
    [true, Number.NaN, 5000],
    [false, 30, 1500],
  ])('on idle %s, %j seconds -> %i ms', (autoSaveOnIdle, autoSaveIdleSeconds, expected) => {
    expect(autoSaveDelay({ autoSaveOnIdle, autoSaveIdleSeconds })).toBe(expected);
  });
});

test('a selection drops the whitespace it took at its end', () => {
  expect(trimSelectionEnd('love me ', 0, 5)).toBe(4);
  expect(trimSelectionEnd('   ', 0, 3)).toBe(0);
});

describe('importedLyrics', () => {
  test.each([
    ['', 'new', 'append', 'new'],
    ['A', 'new', 'append', 'A\n\nnew'],
    ['A', 'new', 'replace', 'new'],
  ] as const)('%j + %j (%s)', (current, text, mode, expected) => {
    expect(importedLyrics(current, text, mode)).toBe(expected);
  });
});

describe('blockInsertion puts a section on lines of its own, after a blank line', () => {
  test.each([
    ['last line|', 'last line\n\n[Verse 2]\nla|'],
    ['|', '[Verse 2]\nla|'],
    ['|old', '[Verse 2]\nla|\nold'],
    ['a|\nb', 'a\n\n[Verse 2]\nla|\nb'],
    ['a\n|\nb', 'a\n\n[Verse 2]\nla|\nb'],
    ['a\n\n|', 'a\n\n[Verse 2]\nla|'],
    ['\n|', '\n[Verse 2]\nla|'],
    ['x[ab]y', 'x\n\n[Verse 2]\nla|\ny'],
  ])('%j gives %j', (marked, expected) => {
    const { text, start, end } = parse(marked);
    expect(mark(blockInsertion(text, start, end, '[Verse 2]\nla'))).toBe(expected);
  });
});
