// @vitest-environment happy-dom
import MarkdownIt from 'markdown-it';
import { describe, expect, test } from 'vitest';

import type { ProjectBundle } from '../project-file/build';
import { manuscriptEntryHeading, renderProjectManuscript } from './render';

const bundle = (project: ProjectBundle['project'], entries: ProjectBundle['entries']): ProjectBundle => ({
  version: 1,
  format: 'versari-project',
  exportedAt: '',
  project,
  entries,
});

describe('renderProjectManuscript', () => {
  test('an album of two songs, one pinned, gives the nine blocks', () => {
    const text = renderProjectManuscript(
      bundle({ name: 'Road Songs', type: 'album', description: 'Demos' }, [
        {
          position: 4,
          song: { title: '', lyrics: 'now' },
          recordings: [],
          pinned: { versionLabel: 'Version 1', lyrics: 'old words here\nsecond' },
        },
        {
          position: 1,
          song: { title: 'North', lyrics: 'go north', bpm: 92, key: 'Am', genre: 'folk' },
          recordings: [],
        },
      ]),
    );
    expect(text).toBe(
      [
        '# Road Songs',
        '*album* · Demos · 2 items',
        '## Track 1: North',
        '*Key: Am · 92 BPM · folk*',
        'go north',
        '## Track 2: Untitled',
        'old words here\\\nsecond',
        '---',
        '*2 items · 6 words · 3 lines*',
      ].join('\n\n') + '\n',
    );
  });

  test('an empty project counts in the plural', () => {
    expect(renderProjectManuscript(bundle({ name: 'E', type: 'other' }, []))).toBe(
      '# E\n\n*other* · 0 items\n\n---\n\n*0 items · 0 words · 0 lines*\n',
    );
  });

  test('a tempo of 0 is written, an empty key is not; one word and line are singular; options leave blocks out', () => {
    const one = bundle({ name: 'S', type: 'setlist' }, [
      { position: 9, song: { title: 'Solo', lyrics: 'word', bpm: 0, key: '' }, recordings: [] },
    ]);
    expect(renderProjectManuscript(one)).toBe(
      '# S\n\n*setlist* · 1 item\n\n## 1. Solo\n\n*0 BPM*\n\nword\n\n---\n\n*1 item · 1 word · 1 line*\n',
    );
    expect(
      renderProjectManuscript(one, {
        includeFrontMatter: false,
        includeSongMetadata: false,
        includeFooter: false,
      }),
    ).toBe('# S\n\n## 1. Solo\n\nword\n');
  });
});

test.each([
  ['book', 'Chapter 3: T'],
  ['album', 'Track 3: T'],
  ['ep', 'Track 3: T'],
  ['mixtape', 'Track 3: T'],
  ['setlist', '3. T'],
  ['other', 'T'],
  ['unknown', 'T'],
])('a %s heading', (type, heading) => {
  expect(manuscriptEntryHeading(type, 2, 'T')).toBe(`## ${heading}`);
});

describe('the lyrics in a Markdown renderer', () => {
  const song = [
    'Five lines that start like Markdown',
    '- a dash and a space',
    '1. one, a dot',
    '2) two, a parenthesis',
    '> greater than',
    '# hash',
    '',
    '* star',
    '+ plus',
    '---',
    '***',
    '==',
    '',
    '--',
    '-- -',
    '<b>not bold</b>',
    '```',
    '    four spaces in',
    'a line ending in spaces   ',
    '',
    '',
    'After two blank lines',
    '5 4 3 2 1',
    'what the f*** is *this*, _really_ __now__',
    'a `tick`, [a link](x) and ![a picture](y)',
    'inline <b>tags</b> and <3 and ~~struck~~',
    'fish &amp; chips &#169; &copy',
    'ends in a backslash \\',
    '\\* a backslash of its own',
    '[ref]: http://example.com',
    '[Chorus]',
    '[chorus]: a label that reads as a link definition',
    '[Chorus][ref] and [ref][]',
  ].join('\n');
  const stanzas = song
    .split(/\n{2,}/)
    .map((stanza) => stanza.split('\n').map((line) => line.trim().replace(/^\u00a0+/, '')));

  // Raw HTML is what many renderers let through; markdown-it's default keeps it out.
  test.each([
    ['markdown-it', {}],
    ['markdown-it with HTML', { html: true }],
  ])('%s: every stanza is one paragraph and every line its own, with its text as written', (_, options) => {
    const html = new MarkdownIt(options).render(
      renderProjectManuscript(
        bundle({ name: 'P', type: 'other' }, [
          { position: 0, song: { title: 'S', lyrics: song }, recordings: [] },
        ]),
        { includeFrontMatter: false, includeFooter: false },
      ),
    );
    const document = new DOMParser().parseFromString(html, 'text/html');
    const heading = document.querySelector('h2');
    expect(heading?.textContent).toBe('S');
    const blocks = [...document.body.children].slice(2);
    expect(blocks.map((block) => block.tagName)).toEqual(stanzas.map(() => 'P'));
    expect(blocks.map((block) => block.innerHTML.split(/<br>\n?/).map((line) => lineText(line)))).toEqual(
      stanzas,
    );
  });
});

/** The text of one rendered line, its leading no-break spaces (the indent) and surrounding white space aside. */
function lineText(html: string): string {
  const span = new DOMParser().parseFromString(`<p>${html}</p>`, 'text/html').body.textContent ?? '';
  return span.trim().replace(/^\u00a0+/, '');
}
