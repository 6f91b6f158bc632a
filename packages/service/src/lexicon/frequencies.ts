// How often words are spoken, from a subtitle corpus of 51 million words.

export interface Frequencies {
  /** occurrences per million words */
  perMillion(word: string): number | undefined;
  /** the word's place in the list, 0 for the most frequent */
  rank(word: string): number | undefined;
  /** how the list writes the word: with a capital when it more often starts with one */
  spelling(word: string): string | undefined;
  /** the most frequent words first */
  ranked: readonly string[];
}

const CORPUS_MILLIONS = 51;

export function readFrequencies(entries: readonly { word: string; count: number }[]): Frequencies {
  const counts = new Map<string, number>();
  const ranks = new Map<string, number>();
  const spellings = new Map<string, string>();
  const ranked: string[] = [];
  for (const { word, count } of entries) {
    const lower = word.toLowerCase();
    if (ranks.has(lower)) continue;
    ranks.set(lower, ranked.length);
    counts.set(lower, count);
    if (word !== lower) spellings.set(lower, word);
    ranked.push(lower);
  }
  return {
    perMillion: (word) => {
      const count = counts.get(word);
      return count === undefined ? undefined : Math.round((count / CORPUS_MILLIONS) * 100) / 100;
    },
    rank: (word) => ranks.get(word),
    spelling: (word) => (ranks.has(word) ? (spellings.get(word) ?? word) : undefined),
    ranked,
  };
}
