import { describe, expect, test } from 'vitest';

import { SONG_TEMPLATES, songTemplateLyrics } from './song-templates';
import { countSyllables, textStats } from './text-stats';

describe('countSyllables', () => {
  test.each([
    ['the', 1],
    ['table', 2],
    ['cake', 1],
    ['be', 1],
    ['', 0],
    ['123', 0],
    ['rhythm', 1],
    ['café', 1],
    ['Love,', 1],
    ['apple', 2],
  ])('%j -> %i', (word, expected) => {
    expect(countSyllables(word)).toBe(expected);
  });
});

describe('textStats', () => {
  const words = (n: number) => Array<string>(n).fill('la').join(' ');
  test.each([
    ['empty', '', { words: 0, characters: 0, lines: 0, syllables: 0, readingTimeSeconds: 0 }],
    ['two words and a line feed', 'one two\n', { words: 2, characters: 8, lines: 2, readingTimeSeconds: 1 }],
    ['150 words', words(150), { words: 150, readingTimeSeconds: 60 }],
    ['one word', 'hello', { words: 1, readingTimeSeconds: 0, syllables: 2 }],
    ['only whitespace', ' \n\t\n', { words: 0, characters: 4, lines: 3, readingTimeSeconds: 0 }],
    ['a run without letters', '42 !! go', { words: 3, syllables: 1 }],
  ])('%s', (_name, text, expected) => {
    expect(textStats(text)).toMatchObject(expected);
  });
});

// The counts by regular expressions, as the status line first computed them: the fast scan must agree.
function statsByPattern(text: string) {
  let words = 0;
  let syllables = 0;
  for (const run of text.match(/\S+/g) ?? []) {
    words += 1;
    const letters = run.toLowerCase().replace(/[^a-z]/g, '');
    let count = letters.match(/[aeiouy]+/g)?.length ?? 0;
    if (letters.endsWith('e') && count > 1) count -= 1;
    if (letters.endsWith('le') && !/[aeiouy]/.test(letters.charAt(letters.length - 3))) count += 1;
    syllables += letters.length <= 2 ? (letters.length === 0 ? 0 : 1) : Math.max(1, count);
  }
  return { words, syllables, lines: text.length === 0 ? 0 : text.split('\n').length };
}

test('the scan agrees with the patterns on mixed text, Unicode spaces and letters outside ASCII', () => {
  const pieces = [
    'Little',
    'TABLE',
    'rhythm',
    "don't",
    'café',
    'naïve',
    'İstanbul',
    '\u212Aettle',
    'queue',
    'a-e-i',
    'x1e',
    'Bible,',
    'ÉCOLE',
    '123',
    '—',
    '🎵la',
    'le',
    'ale',
    'ole',
    'tle',
    'eye',
    'Apple!',
    'yyy',
    ' ',
    '  ',
    '\n',
    '\r\n',
    '\t',
    '\u00a0',
    '\u2003',
    '\u3000',
    '\u2028',
    '\ufeff',
    '\u200b',
    '\u0085',
    '\v',
  ];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let sample = 0; sample < 200; sample += 1) {
    const text = Array.from({ length: 1 + (next() % 40) }, () => pieces[next() % pieces.length]).join('');
    const stats = textStats(text);
    expect(
      { words: stats.words, syllables: stats.syllables, lines: stats.lines },
      JSON.stringify(text),
    ).toEqual(statsByPattern(text));
  }
});

describe('song templates', () => {
  test('texts as the new-song dialog seeds them', () => {
    expect(SONG_TEMPLATES.blank).toBe('');
    expect(SONG_TEMPLATES.haiku).toBe('[Haiku]\n\n\n\n');
    expect(SONG_TEMPLATES['verse-chorus']).toBe(
      '[Verse 1]\n\n\n\n[Chorus]\n\n\n\n[Verse 2]\n\n\n\n[Chorus]\n',
    );
    expect(SONG_TEMPLATES.sonnet).toBe(
      '[Quatrain 1]\n\n\n\n\n[Quatrain 2]\n\n\n\n\n[Quatrain 3]\n\n\n\n\n[Couplet]\n\n',
    );
  });

  test.each([
    ['haiku', '[Haiku]\n\n\n\n'],
    ['chorus-only', ''],
    ['', ''],
    ['toString', ''],
  ])('songTemplateLyrics(%j)', (id, expected) => {
    expect(songTemplateLyrics(id)).toBe(expected);
  });
});
