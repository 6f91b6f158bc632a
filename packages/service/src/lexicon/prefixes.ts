// Word completion: every dictionary word under its apostrophe-free lower-case letters, sorted, so that the words
// beginning with a prefix are one run found by binary search. Each word carries its place in one ranking, fixed at
// build: frequent words first (the spoken-word counts, else WordNet lemmas before the rest), then shorter, then
// alphabetical; a look-up keeps the best few of the run by that place.
import type { Frequencies } from './frequencies.js';
import { lettersOf, type Pronunciations } from './pronunciations.js';
import type { WordNet } from './wordnet.js';

export interface PrefixIndex {
  /** The best `limit` words whose letters begin with the prefix's, in the prefix's case. */
  complete(prefix: string, limit: number): string[];
}

const PLAIN_WORD = /^[a-z]+(?:'[a-z]*)*$/;

/** "Lov" gives "Love", "LOV" "LOVE", "lov" "love". */
export function inCaseOf(prefix: string, word: string): string {
  if (prefix.length > 1 && prefix === prefix.toUpperCase() && prefix !== prefix.toLowerCase())
    return word.toUpperCase();
  const first = prefix.charAt(0);
  if (first !== first.toLowerCase()) return word.charAt(0).toUpperCase() + word.slice(1);
  return word;
}

export function buildPrefixIndex(
  pronunciations: Pronunciations,
  frequencies: Frequencies,
  wordnet: WordNet,
): PrefixIndex {
  const rankOf = new Map<string, number>();
  frequencies.ranked.forEach((word, rank) => rankOf.set(word, rank));
  const words = [...pronunciations.byWord.keys()].filter((word) => PLAIN_WORD.test(word));
  const unranked = frequencies.ranked.length;
  const score = (word: string) => rankOf.get(word) ?? unranked + (wordnet.index.has(word) ? 0 : 1) * unranked;
  const ranked = words
    .map((word) => ({ word, score: score(word) }))
    .sort((a, b) => a.score - b.score || a.word.length - b.word.length || (a.word < b.word ? -1 : 1));
  const place = new Map<string, number>();
  ranked.forEach(({ word }, index) => place.set(word, index));

  const entries = words
    .map((word) => ({ key: lettersOf(word), word, place: place.get(word)! }))
    .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.place - b.place));
  const keys = entries.map((entry) => entry.key);

  const firstAtOrAfter = (key: string) => {
    let lo = 0;
    let hi = keys.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (keys[mid]! < key) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };

  return {
    complete(prefix, limit) {
      const key = lettersOf(prefix).toLowerCase();
      if (key === '' || limit < 1) return [];
      // The best `limit` places of the run, kept sorted; the run of a two-letter prefix holds a few thousand.
      const best: { word: string; place: number }[] = [];
      for (let i = firstAtOrAfter(key); i < keys.length && keys[i]!.startsWith(key); i += 1) {
        const entry = entries[i]!;
        if (best.length === limit && entry.place >= best[limit - 1]!.place) continue;
        let at = best.length;
        while (at > 0 && best[at - 1]!.place > entry.place) at -= 1;
        best.splice(at, 0, entry);
        if (best.length > limit) best.pop();
      }
      return best.map((entry) => inCaseOf(prefix, entry.word));
    },
  };
}
