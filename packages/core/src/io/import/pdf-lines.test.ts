import { describe, expect, test } from 'vitest';

import { documentText, pageLines, type PdfTextItem, type PdfTextPage } from './pdf-lines';

// An item as the library gives it: its text, where its baseline is, and whether a line ends after it.
const at = (str: string, y: number, hasEOL = false, x = 40): PdfTextItem => ({
  str,
  transform: [12, 0, 0, 12, x, y],
  height: 12,
  hasEOL,
});

test.each([
  [
    'lines the library ends, a wide gap between sections',
    [
      at('[Verse 1]', 700, true),
      at('Paper boats on silver streams', 684, true),
      at('Sailing off to find my dreams', 668, true),
      at('[Chorus]', 630, true),
      at('Hold on', 614, true),
    ],
    '[Verse 1]\nPaper boats on silver streams\nSailing off to find my dreams\n\n[Chorus]\nHold on',
  ],
  [
    'a line in several items, and no line ends marked: the baseline decides',
    [
      at('Paper', 700, false),
      at(' ', 700),
      at('boats', 700, false, 80),
      at('Sailing off', 684),
      at('Hold on', 640),
    ],
    'Paper boats\nSailing off\n\nHold on',
  ],
  ['empty items and line ends alone', [at('', 700, true), at('One', 690, true), at('', 680, true)], 'One'],
  ['no items', [], ''],
])('%s', (_name, items, text) => {
  expect(pageLines(items)).toBe(text);
});

describe('documentText', () => {
  // A page of lines from the top, at 12 pt with 14 pt between baselines; null leaves a line out (an empty line), a
  // line given with its size is set in that type (a header's or footer's).
  type At = string | null | { str: string; size: number };
  const page = (lines: At[], top = 780, height = 842): PdfTextPage => ({
    width: 595,
    height,
    items: lines.flatMap((line, i) => {
      if (line === null) return [];
      const { str, size } = typeof line === 'string' ? { str: line, size: 12 } : line;
      return [
        {
          str,
          transform: [size, 0, 0, size, 70, top - i * 14],
          height: size,
          width: str.length * size * 0.5,
          hasEOL: true,
        },
      ];
    }),
  });
  const small = (str: string) => ({ str, size: 9 });
  const gap = (n: number) => Array<null>(n).fill(null);
  // A full page's lines reach as far down as the first line stands from the top (62 points from the bottom).
  const fullPage = 52;

  test.each([
    [
      'a header and "Page N of M" on every page are dropped; a lyric of numbers at the bottom stays',
      [
        page([
          'Song — My Songbook',
          null,
          'One',
          'Two',
          null,
          '5 4 3 2 1',
          ...Array(48).fill(null),
          'Page 1 of 2',
        ]),
        page(['Song — My Songbook', null, 'Three', 'Four', ...Array(50).fill(null), 'Page 2 of 2']),
      ],
      'One\nTwo\n\n5 4 3 2 1\n\nThree\nFour',
    ],
    [
      "a section label that opens every page in the lyrics' own type and spacing stays",
      [page(['Chorus', 'One']), page(['Chorus', 'Two'])],
      'Chorus\nOne\n\nChorus\nTwo',
    ],
    [
      'a lyric repeated as a header above every page goes from the top, the lyric stays',
      [page([small('Hold on'), null, 'Hold on', 'One']), page([small('Hold on'), null, 'Two'])],
      'Hold on\nOne\n\nTwo',
    ],
    [
      'a lyric repeated as a header above all pages but one stays everywhere',
      [
        page([small('Hold on'), null, 'Hold on', 'One', 'Uno']),
        page([small('Hold on'), null, 'Two', 'Dos']),
        page(['Three', 'Tres']),
      ],
      'Hold on\n\nHold on\nOne\nUno\n\nHold on\n\nTwo\nDos\n\nThree\nTres',
    ],
    [
      'a lyric repeated as a footer under every page stays',
      [
        page(['Hold on', 'One', 'Uno', ...gap(49), small('Hold on')]),
        page(['Two', 'Dos', ...gap(50), small('Hold on')]),
      ],
      'Hold on\nOne\nUno\n\nHold on\nTwo\nDos\n\nHold on',
    ],
    [
      'a header that is no lyric goes from the pages that carry it, the first page without one',
      [
        page(['Title', null, 'One', 'Uno']),
        page([small('My Songbook'), null, 'Two', 'Dos']),
        page([small('My Songbook'), null, 'Three', 'Tres']),
      ],
      'Title\n\nOne\nUno\n\nTwo\nDos\n\nThree\nTres',
    ],
    [
      'one that opens all pages but one stays',
      [page(['Chorus', 'One']), page(['Chorus', 'Two']), page(['Verse', 'Three'])],
      'Chorus\nOne\n\nChorus\nTwo\n\nVerse\nThree',
    ],
    [
      'a page number alone near the edge goes, one in the middle of the page stays',
      [page(['One', 'Two', null, '12', ...Array(49).fill(null), '- 1 -'])],
      'One\nTwo\n\n12',
    ],
  ])('%s', (_name, pages, text) => {
    expect(documentText(pages)).toBe(text);
  });

  const body = (lines: number) => Array.from({ length: lines }, (_, i) => `line ${i}`);
  test.each([
    ['a full page and the next starting at the top: one stanza', [page(body(fullPage)), page(['b'])], '\n'],
    ['room left under the last line: the stanza ended', [page(body(fullPage - 2)), page(['b'])], '\n\n'],
    [
      'the next page starts a line lower: an empty line above it',
      [page(body(fullPage)), page([null, 'b'])],
      '\n\n',
    ],
    ['a drawn page between', [page(body(fullPage)), 'drawn', page(['b'])], '\n\ndrawn\n\n'],
  ])('across a page break, %s', (_name, pages, joint) => {
    const lines = (pages[0] as PdfTextPage).items.length;
    expect(documentText(pages)).toBe(`${body(lines).join('\n')}${joint}b`);
  });

  // Under a header alone the lyrics start lower but end as low as on a plain page: its margin is where the header is.
  test.each([
    ['a full page and the next starting at the top: one stanza', 50, '\n'],
    ['room left under the last line: the stanza ended', 49, '\n\n'],
  ])('across a page break under a running header alone, %s', (_name, lines, joint) => {
    const pages = [
      page([small('My Songbook'), null, ...body(lines)]),
      page([small('My Songbook'), null, 'b']),
    ];
    expect(documentText(pages)).toBe(`${body(lines).join('\n')}${joint}b`);
  });

  // A footer inside the lyrics' frame (as a word processor sets it, above the bottom margin) lifts their end by its
  // own height; one in the margin below lifts nothing.
  const footed = (lines: number, footerAt: number, n: number) =>
    page([...body(lines), ...gap(footerAt - lines), small(`Page ${n} of 3`)]);
  test.each([
    [
      'a footer in the frame: pages full down to it run on, one that stops a line short ended its stanza',
      52,
      [49, 48],
      ['\n', '\n\n'],
    ],
    ['a footer in the margin: the page ends where it would without one', 54, [49, 52], ['\n\n', '\n']],
  ])('across page breaks, %s', (_name, footerAt, [one, two], joints) => {
    const pages = [footed(one!, footerAt, 1), footed(two!, footerAt, 2), footed(1, footerAt, 3)];
    expect(documentText(pages)).toBe(
      `${body(one!).join('\n')}${joints[0]}${body(two!).join('\n')}${joints[1]}line 0`,
    );
  });

  // A 28 pt column from 70 to 525: a long line whose right end leaves `room`, then the next line.
  const column = (room: number, next: string, below = 32): PdfTextPage => {
    const line = (str: string, y: number, width: number): PdfTextItem => ({
      str,
      transform: [28, 0, 0, 28, 70, y],
      height: 28,
      width,
      hasEOL: true,
    });
    return {
      width: 595,
      height: 842,
      items: [
        line('Everything they printed about us is', 700, 455 - room),
        line(next, 700 - below, 179.6),
        line('And the rest', 700 - below - 32, 140),
        line('of it', 700 - below - 64, 50),
      ],
    };
  };
  test.each([
    ['the next word would not have fitted: one line', column(60, 'gone in the blue'), ' '],
    ['it would have fitted: two lines', column(80, 'gone in the blue'), '\n'],
    ['the next line starts in capitals: two lines', column(20, 'Gone in the blue'), '\n'],
    ['a blank line between: two stanzas', column(20, 'gone in the blue', 64), '\n\n'],
  ])('a long line, %s', (_name, page, joint) => {
    expect(documentText([page])).toBe(
      `Everything they printed about us is${joint}${(page.items[1] as PdfTextItem).str}\nAnd the rest\nof it`,
    );
  });

  test('pieces that touch on a baseline join without a space; pieces apart keep one', () => {
    const item = (str: string, x: number, width: number): PdfTextItem => ({
      str,
      transform: [12, 0, 0, 12, x, 700],
      height: 12,
      width,
    });
    expect(
      documentText([
        {
          width: 595,
          height: 842,
          items: [item('You said “', 70, 50), item('Wildflower,”', 120, 60), item('soft', 183, 20)],
        },
      ]),
    ).toBe('You said “Wildflower,” soft');
  });
});
