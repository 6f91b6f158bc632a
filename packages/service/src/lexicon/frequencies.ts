// How often words are spoken, from a subtitle corpus of 51 million words.

export interface Frequencies {
  /** occurrences per million words */
  perMillion(word: string): number | undefined;
  /** among the most frequent words */
  isCommon(word: string): boolean;
  /** the most frequent words first */
  ranked: readonly string[];
}

const CORPUS_MILLIONS = 51;
export const COMMON_RANKS = 30_000;

export function readFrequencies(entries: readonly { word: string; count: number }[]): Frequencies {
  const counts = new Map<string, number>();
  const ranks = new Map<string, number>();
  const ranked: string[] = [];
  for (const { word, count } of entries) {
    const lower = word.toLowerCase();
    if (ranks.has(lower)) continue;
    ranks.set(lower, ranked.length);
    counts.set(lower, count);
    ranked.push(lower);
  }
  return {
    perMillion: (word) => {
      const count = counts.get(word);
      return count === undefined ? undefined : Math.round((count / CORPUS_MILLIONS) * 100) / 100;
    },
    isCommon: (word) => (ranks.get(word) ?? COMMON_RANKS) < COMMON_RANKS,
    ranked,
  };
}
