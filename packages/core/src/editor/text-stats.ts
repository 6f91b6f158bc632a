// Word, syllable and reading-time figures for the status line, project totals, manuscripts and writing goals.

export interface LyricsStats {
  words: number;
  characters: number;
  lines: number;
  syllables: number;
  readingTimeSeconds: number;
}

export const READING_WORDS_PER_MINUTE = 150;

const VOWEL_GROUP = /[aeiouy]+/g;
const VOWEL = /[aeiouy]/;

/** An English syllable estimate; good enough for a status line, not a dictionary. */
export function countSyllables(word: string): number {
  const letters = word.toLowerCase().replace(/[^a-z]/g, '');
  if (letters.length <= 2) return letters.length === 0 ? 0 : 1;
  let count = letters.match(VOWEL_GROUP)?.length ?? 0;
  if (letters.endsWith('e') && count > 1) count -= 1;
  if (letters.endsWith('le') && !VOWEL.test(letters.charAt(letters.length - 3))) count += 1;
  return Math.max(1, count);
}

export function textStats(text: string): LyricsStats {
  let words = 0;
  let syllables = 0;
  for (const run of text.match(/\S+/g) ?? []) {
    words += 1;
    syllables += countSyllables(run);
  }
  let lineFeeds = 0;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) lineFeeds += 1;
  return {
    words,
    characters: text.length,
    lines: text.length === 0 ? 0 : lineFeeds + 1,
    syllables,
    readingTimeSeconds: words > 0 ? Math.round((words / READING_WORDS_PER_MINUTE) * 60) : 0,
  };
}
