/** The word data could not be read; the procedures answer it as unavailable. */
export class WordDataUnavailable extends Error {
  constructor(cause?: unknown) {
    super('Word data is not available.', cause === undefined ? undefined : { cause });
    this.name = 'WordDataUnavailable';
  }
}

export const WORD_DATA_UNAVAILABLE = 'Word data is not available.';
