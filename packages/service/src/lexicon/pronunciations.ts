// The pronouncing dictionary, read once per process: every word with every pronunciation it lists.

/** Words and their pronunciations (phonemes with stress), in the dictionary's order. */
export interface Pronunciations {
  byWord: Map<string, string[][]>;
  /** Words found by their letters alone ("dont" finds "don't"). */
  byLetters: Map<string, string>;
}

const VARIANT = /\(\d+\)$/;

export const lettersOf = (word: string): string => (word.includes("'") ? word.replace(/'/g, '') : word);

export function readPronunciations(dictionary: Readonly<Record<string, unknown>>): Pronunciations {
  const byWord = new Map<string, string[][]>();
  const byLetters = new Map<string, string>();
  for (const [key, value] of Object.entries(dictionary)) {
    if (typeof value !== 'string') throw new Error(`The pronouncing dictionary's entry "${key}" is not a pronunciation.`);
    const word = key.endsWith(')') ? key.replace(VARIANT, '') : key;
    const phonemes = value.trim().split(/\s+/);
    const variants = byWord.get(word);
    if (variants) variants.push(phonemes);
    else byWord.set(word, [phonemes]);
    const letters = lettersOf(word);
    if (letters !== word && !byLetters.has(letters)) byLetters.set(letters, word);
  }
  return { byWord, byLetters };
}

/** The dictionary's spelling of a word: as written, else the word with those letters and apostrophes. */
export function dictionaryWord(data: Pronunciations, word: string): string | null {
  if (data.byWord.has(word)) return word;
  return data.byLetters.get(lettersOf(word)) ?? null;
}
