// A bound on what a request's JSON text becomes once parsed, checked on the text itself, as it arrives: the
// parsed value is walked by superjson, the size counter and zod, each at a cost that grows with the number of
// values and whose recursion grows with the nesting, so a small body of many tiny values ("[[],[],...]") would
// cost far more than its bytes. Checked while the body is read, such a body is refused before it is whole.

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
 * Counts the values and the nesting of JSON text fed to it in pieces of UTF-8 (whose multi-byte characters never
 * hold a quote, a backslash or a bracket), throwing InputTooComplex as soon as either passes its bound. Malformed
 * text is left to the parser; only the counts are judged here. Linear in the text, strings skipped natively.
 */
export class JsonShape {
  private values = 1;
  private depth = 0;
  private inString = false;
  /** Backslashes that ended the last piece inside a string: an odd count escapes the next piece's first byte. */
  private trailingSlashes = 0;

  constructor(
    private readonly maxValues = MAX_INPUT_VALUES,
    private readonly maxDepth = MAX_INPUT_DEPTH,
  ) {}

  feed(piece: Uint8Array): void {
    const end = piece.length;
    let i = 0;
    while (i < end) {
      if (this.inString) {
        const close = piece.indexOf(QUOTE, i);
        if (close === -1) {
          this.trailingSlashes = this.slashesBefore(piece, end, i);
          return;
        }
        if (this.slashesBefore(piece, close, i) % 2 === 0) this.inString = false;
        this.trailingSlashes = 0;
        i = close + 1;
        continue;
      }
      const c = piece[i] as number;
      if (c === QUOTE) {
        this.inString = true;
        this.trailingSlashes = 0;
      } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
        if (++this.depth > this.maxDepth)
          throw new InputTooComplex(`The request is nested too deeply (at most ${this.maxDepth} levels).`);
      } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
        this.depth--;
      } else if (c === COMMA) {
        // Each comma starts one more value (an object's comma starts a key and its value: counted as one).
        if (++this.values > this.maxValues)
          throw new InputTooComplex(
            `The request holds too many values (at most ${this.maxValues.toLocaleString('en-US')}).`,
          );
      }
      i++;
    }
  }

  /** The backslashes just before `at`, back to `from`; a run reaching `from` goes on into the last piece's. */
  private slashesBefore(piece: Uint8Array, at: number, from: number): number {
    let k = at - 1;
    while (k >= from && piece[k] === BACKSLASH) k--;
    return k < from ? at - from + this.trailingSlashes : at - 1 - k;
  }
}

/** Throws InputTooComplex when the JSON text holds more than `maxValues` values or nests deeper than `maxDepth`. */
export function checkJsonShape(text: string, maxValues = MAX_INPUT_VALUES, maxDepth = MAX_INPUT_DEPTH): void {
  new JsonShape(maxValues, maxDepth).feed(Buffer.from(text, 'utf8'));
}
