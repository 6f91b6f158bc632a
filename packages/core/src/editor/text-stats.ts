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

/** The estimate by patterns, for words beyond Latin-1 (lower-casing them may yield ASCII letters). */
function syllablesByPattern(word: string): number {
  const letters = word.toLowerCase().replace(/[^a-z]/g, '');
  if (letters.length <= 2) return letters.length === 0 ? 0 : 1;
  let count = letters.match(VOWEL_GROUP)?.length ?? 0;
  if (letters.endsWith('e') && count > 1) count -= 1;
  if (letters.endsWith('le') && !VOWEL.test(letters.charAt(letters.length - 3))) count += 1;
  return Math.max(1, count);
}

const isVowel = (code: number) =>
  code === 97 || code === 101 || code === 105 || code === 111 || code === 117 || code === 121;

// The status line recounts the whole song on every key, so the common case (Latin-1 words) is one pass over
// character codes without building strings; it gives exactly what the patterns give.
function syllablesIn(text: string, start: number, end: number): number {
  let letters = 0;
  let groups = 0;
  let inVowel = false;
  let last = 0;
  let secondLast = 0;
  let thirdLast = 0;
  for (let i = start; i < end; i += 1) {
    let code = text.charCodeAt(i);
    // No Latin-1 letter lower-cases to ASCII ("é" stays "é" and is dropped); beyond it some do ("İ", the kelvin sign).
    if (code >= 256) return syllablesByPattern(text.slice(start, end));
    if (code >= 65 && code <= 90) code += 32;
    if (code < 97 || code > 122) continue;
    letters += 1;
    const vowel = isVowel(code);
    if (vowel && !inVowel) groups += 1;
    inVowel = vowel;
    thirdLast = secondLast;
    secondLast = last;
    last = code;
  }
  if (letters <= 2) return letters === 0 ? 0 : 1;
  let count = groups;
  if (last === 101 && count > 1) count -= 1;
  if (last === 101 && secondLast === 108 && !isVowel(thirdLast)) count += 1;
  return Math.max(1, count);
}

/** What `\s` matches: ASCII blanks and controls 9 to 13, and the Unicode spaces and line separators. */
function isSpace(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 160) return false;
  return (
    code === 160 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** An English syllable estimate; good enough for a status line, not a dictionary. */
export function countSyllables(word: string): number {
  return syllablesIn(word, 0, word.length);
}

export function textStats(text: string): LyricsStats {
  let words = 0;
  let syllables = 0;
  let lineFeeds = 0;
  const length = text.length;
  let i = 0;
  while (i < length) {
    const code = text.charCodeAt(i);
    if (isSpace(code)) {
      if (code === 10) lineFeeds += 1;
      i += 1;
      continue;
    }
    const start = i;
    while (i < length && !isSpace(text.charCodeAt(i))) i += 1;
    words += 1;
    syllables += syllablesIn(text, start, i);
  }
  return {
    words,
    characters: text.length,
    lines: text.length === 0 ? 0 : lineFeeds + 1,
    syllables,
    readingTimeSeconds: words > 0 ? Math.round((words / READING_WORDS_PER_MINUTE) * 60) : 0,
  };
}
