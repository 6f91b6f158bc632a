// A bound on what a request's JSON text becomes once parsed, checked on the text itself: the parsed value is
// walked by superjson, the size counter and zod, each at a cost that grows with the number of values and whose
// recursion grows with the nesting, so a small body of many tiny values ("[[],[],...]") would cost far more than
// its bytes.

/** Values (containers and scalars together) one request may carry: far above any real batch. */
export const MAX_INPUT_VALUES = 250_000;
/** Nesting one request may carry, with the batch and superjson's own levels. */
export const MAX_INPUT_DEPTH = 64;

export class InputTooComplex extends Error {}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACE = 0x7d;
const CLOSE_BRACKET = 0x5d;
const COMMA = 0x2c;

/**
 * Throws InputTooComplex when the JSON text holds more than `maxValues` values or nests deeper than `maxDepth`.
 * Malformed text is left to the parser; only the counts are judged here. Linear in the text, strings skipped.
 */
export function checkJsonShape(text: string, maxValues = MAX_INPUT_VALUES, maxDepth = MAX_INPUT_DEPTH): void {
  let values = 1;
  let depth = 0;
  const end = text.length;
  for (let i = 0; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      // To the closing quote: one preceded by an even number of backslashes.
      let close = text.indexOf('"', i + 1);
      while (close !== -1) {
        let slashes = 0;
        while (text.charCodeAt(close - 1 - slashes) === BACKSLASH) slashes++;
        if (slashes % 2 === 0) break;
        close = text.indexOf('"', close + 1);
      }
      if (close === -1) return;
      i = close;
    } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
      if (++depth > maxDepth)
        throw new InputTooComplex(`The request is nested too deeply (at most ${maxDepth} levels).`);
    } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
      depth--;
    } else if (c === COMMA) {
      // Each comma starts one more value (an object's comma starts a key and its value: counted as one).
      if (++values > maxValues)
        throw new InputTooComplex(
          `The request holds too many values (at most ${maxValues.toLocaleString('en-US')}).`,
        );
    }
  }
}
