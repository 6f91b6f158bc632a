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
