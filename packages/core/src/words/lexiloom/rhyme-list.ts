// The Rhymes tab's one list: perfect, then near, then assonance rhymes, each word once.
import { filterObscure, type RhymeResult } from '../results';

type RhymeLists = Record<'perfect' | 'near' | 'assonance', readonly RhymeResult[]>;

/**
 * The first result of each exact word, in the service's order (a word also answered as a near rhyme stays a
 * perfect one; "Love" and "love" are two words); without the uncommon ones when asked, with no notice.
 */
export function lexiloomRhymes(lists: RhymeLists, hideObscure: boolean): RhymeResult[] {
  const seen = new Set<string>();
  const merged: RhymeResult[] = [];
  for (const result of [...lists.perfect, ...lists.near, ...lists.assonance]) {
    if (seen.has(result.word)) continue;
    seen.add(result.word);
    merged.push(result);
  }
  return filterObscure(merged, hideObscure).visible;
}
