// The editor's marks from the pronouncing dictionary: which line-end words rhyme with each other, and where each
// word is stressed. A word's first pronunciation counts; a word the dictionary lacks gets no mark at all.
import { isVowel, stripStress } from './phonemes.js';
import type { LineEndRhyme } from '../model.js';
import { dictionaryWord, type Pronunciations } from './pronunciations.js';

/** Distinct enough side by side, each at a quarter's opacity; groups beyond the last start again. */
export const LINE_END_PALETTE: readonly string[] = [
  '#FF595E40',
  '#FFCA3A40',
  '#8AC92640',
  '#1982C440',
  '#6A4C9340',
  '#FF924C40',
  '#52A67540',
  '#C77DFF40',
  '#4CC9F040',
  '#F1557840',
];

const normalise = (word: string) =>
  word
    .trim()
    .toLowerCase()
    .replace(/\u2019/g, "'");

function firstPronunciation(data: Pronunciations, word: string): string[] | null {
  const spelled = dictionaryWord(data, normalise(word));
  return spelled === null ? null : (data.byWord.get(spelled)?.[0] ?? null);
}

export function suffixKey(phonemes: readonly string[]): string | null {
  let start = -1;
  for (let i = phonemes.length - 1; i >= 0 && start < 0; i -= 1) if (phonemes[i]!.endsWith('1')) start = i;
  for (let i = phonemes.length - 1; i >= 0 && start < 0; i -= 1) if (isVowel(phonemes[i]!)) start = i;
  return start < 0 ? null : phonemes.slice(start).map(stripStress).join(' ');
}

/** Words (as listed) whose suffix another listed word shares; the same word twice is one word. */
export function lineEndRhymes(data: Pronunciations, words: readonly string[]): Record<string, LineEndRhyme> {
  const groups = new Map<string, string[]>();
  const seen = new Set<string>();
  for (const word of words) {
    if (seen.has(word)) continue;
    seen.add(word);
    const phonemes = firstPronunciation(data, word);
    const key = phonemes && suffixKey(phonemes);
    if (!key) continue;
    const group = groups.get(key);
    if (group) group.push(word);
    else groups.set(key, [word]);
  }
  const answer: Record<string, LineEndRhyme> = Object.create(null) as Record<string, LineEndRhyme>;
  let colours = 0;
  // Groups were made in the order their first word was listed.
  for (const [key, members] of groups) {
    if (members.length < 2) continue;
    const color = LINE_END_PALETTE[colours % LINE_END_PALETTE.length]!;
    colours += 1;
    for (const word of members) answer[word] = { suffixKey: key, color, words: members };
  }
  return answer;
}

/** Each vowel's stress digit, joined by "-": "together" is "0-1-0". */
export function stressPatterns(data: Pronunciations, words: readonly string[]): Record<string, string> {
  const answer: Record<string, string> = Object.create(null) as Record<string, string>;
  for (const word of words) {
    const phonemes = firstPronunciation(data, word);
    if (!phonemes) continue;
    const digits = phonemes.filter(isVowel).map((vowel) => vowel.slice(-1));
    if (digits.length > 0) answer[word] = digits.join('-');
  }
  return answer;
}
