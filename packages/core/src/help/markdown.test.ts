import { expect, test } from 'vitest';

import { headingAnchorId, parseHelpMarkdown, parseInlineSpans } from './markdown';
import type { HelpBlock } from './types';

const plain = (text: string) => [{ text }];

test.each<[string, string, HelpBlock[]]>([
  [
    'an indented line continues a bullet, an unindented one starts a paragraph',
    '- first\n  second\nthird',
    [
      { kind: 'bullet', spans: plain('first second') },
      { kind: 'paragraph', spans: plain('third') },
    ],
  ],
  [
    'two lines join into one paragraph',
    'one\ntwo',
    [{ kind: 'paragraph', spans: plain('one two') }],
  ],
  [
    'an empty line separates two paragraphs',
    'one\n\ntwo',
    [{ kind: 'paragraph', spans: plain('one') }, { kind: 'blank' }, { kind: 'paragraph', spans: plain('two') }],
  ],
  ['three asterisks are a rule, not bold text', '***', [{ kind: 'rule' }]],
  [
    'asterisks with blanks between them are a bullet (whose text reads as one italic blank)',
    '* * *',
    [{ kind: 'bullet', spans: [{ text: ' ', italic: true }] }],
  ],
  ['four hashes make a paragraph', '#### x', [{ kind: 'paragraph', spans: plain('#### x') }]],
  ['a hash without a blank makes a paragraph', '#x', [{ kind: 'paragraph', spans: plain('#x') }]],
  [
    'a heading carries the anchor of its text',
    '## Tab, indenting & leaving',
    [{ kind: 'heading', level: 2, id: 'tab-indenting-leaving', spans: plain('Tab, indenting & leaving') }],
  ],
  [
    'a numbered item keeps its digits as the marker',
    '12. step\n   more',
    [{ kind: 'ordered', marker: '12', spans: plain('step more') }],
  ],
  [
    'an image needs a target and keeps an empty alternative text',
    '![](shot.png)\n![a]()',
    [
      { kind: 'image', alt: '', src: 'shot.png' },
      { kind: 'paragraph', spans: plain('![a]()') },
    ],
  ],
  [
    'a heading, a bullet or a rule closes the paragraph before it',
    'text\n# Title\ntext\n- item\n---',
    [
      { kind: 'paragraph', spans: plain('text') },
      { kind: 'heading', level: 1, id: 'title', spans: plain('Title') },
      { kind: 'paragraph', spans: plain('text') },
      { kind: 'bullet', spans: plain('item') },
      { kind: 'rule' },
    ],
  ],
])('%s', (_name, body, blocks) => {
  expect(parseHelpMarkdown(body)).toEqual(blocks);
});

test('the four inline tokens come out in order with the plain text between them', () => {
  expect(parseInlineSpans('A **bold** and *it* with `key` then [link](voice-commands).')).toEqual([
    { text: 'A ' },
    { text: 'bold', bold: true },
    { text: ' and ' },
    { text: 'it', italic: true },
    { text: ' with ' },
    { text: 'key', code: true },
    { text: ' then ' },
    { text: 'link', href: 'voice-commands' },
    { text: '.' },
  ]);
});

test('tokens do not nest: the asterisks of a bold phrase pair up as italics from the left', () => {
  expect(parseInlineSpans('**bold *word* here**')).toEqual([
    { text: '*' },
    { text: 'bold ', italic: true },
    { text: 'word' },
    { text: ' here', italic: true },
    { text: '*' },
  ]);
  expect(parseInlineSpans('`**not bold**`')).toEqual([{ text: '**not bold**', code: true }]);
});

test.each([
  ['Everything in sync', 'everything-in-sync'],
  ['Voice & text', 'voice-text'],
  ['  --Ünïcode 42!  ', 'n-code-42'],
])('the anchor of %j is %j', (text, id) => {
  expect(headingAnchorId(text)).toBe(id);
});
