import type { RhymeSuggestions } from '../model.js';
import type { Lexicon } from '../services.js';
import type { WordData } from './load.js';
import { findRhymes } from './rhymes.js';
import { WordDataUnavailable } from './unavailable.js';

/** The word tools over the process's word data; a failed read makes every call unavailable. */
export class DictionaryLexicon implements Lexicon {
  private data: Promise<WordData> | undefined;

  constructor(private readonly load: () => Promise<WordData>) {}

  private words(): Promise<WordData> {
    this.data ??= this.load().catch((error: unknown) => {
      console.error('[lexicon] the word data could not be read:', error);
      throw new WordDataUnavailable(error);
    });
    return this.data;
  }

  async warmUp(): Promise<void> {
    await this.words().catch(() => undefined);
  }

  async suggestions(word: string, limit: number): Promise<RhymeSuggestions> {
    const data = await this.words();
    return findRhymes(data.pronunciations, data.rhymes, word, limit);
  }
}
