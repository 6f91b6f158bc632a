// The one error a save raises for a song without a title; the editor, the frame and the guard all recognise it.

export const TITLE_REQUIRED_MESSAGE = 'A song needs a title before it can be saved.';

export class TitleRequiredError extends Error {
  constructor() {
    super(TITLE_REQUIRED_MESSAGE);
    this.name = 'TitleRequiredError';
  }
}

export function isTitleRequiredError(error: unknown): boolean {
  return error instanceof Error && error.message === TITLE_REQUIRED_MESSAGE;
}
