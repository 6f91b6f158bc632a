// Word completion's text logic: which letters before the caret are being completed.
import type { WordRange } from './editor-text';

const RUN_CHAR = /[a-zA-Z']/;

/** The longest prefix the service takes. */
export const MAX_PREFIX = 64;

/**
 * The run of letters and apostrophes the caret ends (or stands one character before the end of), with its
 * apostrophes dropped from the word; none for a run under two characters or a caret outside the text.
 */
export function completionWordAt(text: string, caret: number): WordRange | null {
  if (!Number.isInteger(caret) || caret < 0 || caret > text.length) return null;
  let start = caret;
  while (start > 0 && RUN_CHAR.test(text.charAt(start - 1))) start -= 1;
  let end = caret;
  while (end < text.length && RUN_CHAR.test(text.charAt(end))) end += 1;
  if (end - start < 2 || end - caret > 1) return null;
  return { word: text.slice(start, end).replace(/'/g, ''), start, end };
}
