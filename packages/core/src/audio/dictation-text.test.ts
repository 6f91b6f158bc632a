import { describe, expect, test } from 'vitest';

import {
  DICTATION_INITIAL_PROMPT,
  HALLUCINATION_MARKERS,
  VOICE_COMMANDS,
  applyVoiceCommands,
  cleanTranscript,
  finalizeTranscript,
  insertDictationAtCursor,
  isPromptEcho,
  prepareDictationInsertion,
} from './dictation-text';

const LQ = '\u201C';
const RQ = '\u201D';

test('the command table keeps longer patterns ahead of the patterns inside them', () => {
  expect(VOICE_COMMANDS).toHaveLength(32);
  const index = (w: string) => VOICE_COMMANDS.findIndex((c) => c.words === w);
  for (const [longer, shorter] of [
    ['new paragraph', 'paragraph'],
    ['next paragraph', 'paragraph'],
    ['em dash', 'dash'],
    ['open quote', 'quote'],
    ['close quote', 'quote'],
  ] as const) {
    expect(index(longer)).toBeLessThan(index(shorter));
  }
  expect(HALLUCINATION_MARKERS).toHaveLength(11);
  expect(DICTATION_INITIAL_PROMPT).toContain('\u2014');
});

test.each([
  ['[BLANK_AUDIO]', ''],
  ['[blank_audio] hi', 'hi'],
  [' (Music)  la la ', 'la la'],
  ['[NOISE]\t(applause)', ''],
  ['\n\n\n\nHi', '\n\nHi'],
  ['\n', '\n'],
  ['one  \n  two', 'one\ntwo'],
  ['...', ''],
  ['é', 'é'],
  ['7', '7'],
])('cleanTranscript(%j) -> %j', (input, expected) => {
  expect(cleanTranscript(input)).toBe(expected);
});

test.each([
  ["Okay, here's the", true],
  ["Okay, here's", false],
  ["Okay, here's the nex", false],
  [DICTATION_INITIAL_PROMPT, true],
  ["OKAY HERE'S THE NEXT PART", true],
  ['here is the next part', false],
])('isPromptEcho(%j) -> %s', (input, expected) => {
  expect(isPromptEcho(input)).toBe(expected);
});

test.each([
  ['Hello, comma, world', 'Hello, world'],
  ['I love you period', 'I love you.'],
  ['I love you. Period.', 'I love you.'],
  ['new paragraph chorus', '\n\nchorus'],
  ['next paragraph chorus', '\n\nchorus'],
  ['wait em dash now', 'wait\u2014 now'],
  ['open quote hi close quote', `${LQ}hi${RQ}`],
  ['he said quote hi quote', 'he said " hi "'],
  ['well hyphen known', 'well - known'],
  ['Commander Data', 'Commander Data'],
  ['yes COMMA no', 'yes, no'],
  ['why question mark new line because', 'why?\nbecause'],
  ['open paren aside close paren', '(aside)'],
  ['wait ellipsis', 'wait\u2026'],
])('applyVoiceCommands(%j) text -> %j', (input, expected) => {
  expect(applyVoiceCommands(input).text).toBe(expected);
});

test('commands are listed in spoken order with the words as recognised; actions leave the text', () => {
  expect(applyVoiceCommands('hello world scratch that')).toEqual({
    text: 'hello world',
    actions: [{ type: 'scratch' }],
    commands: [{ trigger: 'scratch that', replacement: '', startIndex: 12, endIndex: 24 }],
  });
  const r = applyVoiceCommands('Backspace one COMMA two delete that');
  expect(r.actions).toEqual([
    { type: 'backspace', count: 1 },
    { type: 'backspace', count: 1 },
  ]);
  expect(r.commands.map((c) => c.trigger)).toEqual(['Backspace', 'COMMA', 'delete that']);
  expect(r.text).toBe(' one, two');
});

test('finalizeTranscript filters before it interprets, and commands can be switched off', () => {
  const empty = { text: '', actions: [], commands: [] };
  expect(finalizeTranscript('[BLANK_AUDIO]')).toEqual(empty);
  expect(finalizeTranscript("Okay, here's the next part.")).toEqual(empty);
  expect(finalizeTranscript('yes comma no')).toMatchObject({ text: 'yes, no' });
  expect(finalizeTranscript('yes comma no', { enableVoiceCommands: false })).toEqual({
    text: 'yes comma no',
    actions: [],
    commands: [],
  });
  expect(finalizeTranscript('yes comma no', { enableVoiceCommands: true }).text).toBe('yes, no');
});

test.each([
  ['Hello', 'World', ' world', 0],
  ['Hello. ', 'World', ' World', 1],
  ['I said', 'NASA rocks', ' NASA rocks', 0],
  ['I said', "I'm here", " I'm here", 0],
  ['I said', 'I\u2019m here', ' I\u2019m here', 0],
  ['I said', 'I think', ' I think', 0],
  ['end.', '. Next', ' Next', 0],
  ['end.', '.', '', 0],
  ['end. \t', '.', '', 2],
  ['(', 'aside', 'aside', 0],
  ['wait\u2014', 'Now', ' now', 0],
  ['line\n', 'Next', 'Next', 0],
  ['Hello', ', world', ', world', 0],
  ['', '  Hello  ', 'Hello', 0],
  ['Hello ', '   ', '', 0],
  ['Hello', '\n\nChorus', '\n\nChorus', 0],
])('prepareDictationInsertion(%j, %j) -> %j trimming %i', (before, dictated, insertion, trimBefore) => {
  expect(prepareDictationInsertion(before, dictated)).toEqual({ insertion, trimBefore });
});

describe('insertDictationAtCursor', () => {
  test.each([
    // text, start, end, dictated, new text, cursor
    ['Hello there friend', 6, 11, 'Dear', 'Hello dear friend', 10],
    ['Hello. ', 7, 7, 'World', 'Hello. World', 12],
    ['Hello', 99, -5, 'World', 'Hello world', 11],
    ['', -3, 0, 'World', 'World', 5],
    ['abc', 3, 3, '', 'abc', 3],
  ])('%j [%i, %i] + %j -> %j at %i', (text, start, end, dictated, next, cursor) => {
    expect(insertDictationAtCursor(text, start, end, dictated)).toEqual({ text: next, cursor });
  });
});
