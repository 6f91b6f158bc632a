// How the phrase searches read a keyword: as plain text, trimmed and lower-cased, found where a word of the
// text starts. Never a pattern, so "(" or "\" are just characters, and a single letter finds only words that
// begin with it, not every text that holds it somewhere.

/** The keyword as the searches compare it; inner runs of white space count as one space. */
export const normaliseKeyword = (keyword: string): string =>
  keyword.trim().toLowerCase().replace(/\s+/g, ' ');

const WORD_CHARACTER = /[\p{L}\p{N}]/u;

/**
 * Whether the lower-cased `text` holds `keyword` (normalised) at the start of one of its words; a keyword that
 * begins with a sign rather than a letter or digit counts wherever it stands.
 */
export function startsAWord(text: string, keyword: string): boolean {
  if (keyword === '') return false;
  if (!WORD_CHARACTER.test(keyword.charAt(0))) return text.includes(keyword);
  for (let at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
    if (at === 0 || !WORD_CHARACTER.test(text.charAt(at - 1))) return true;
  }
  return false;
}

/**
 * Whether the lower-cased `text` holds `keyword` (normalised) as whole words: "sea" is in "at sea" and in "the
 * sea's edge", not in "seal off" or "season". A keyword that begins with a sign counts wherever it stands.
 */
export function holdsWord(text: string, keyword: string): boolean {
  if (keyword === '') return false;
  if (!WORD_CHARACTER.test(keyword.charAt(0))) return text.includes(keyword);
  for (let at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
    const end = at + keyword.length;
    if ((at === 0 || !WORD_CHARACTER.test(text.charAt(at - 1))) && !WORD_CHARACTER.test(text.charAt(end)))
      return true;
  }
  return false;
}
