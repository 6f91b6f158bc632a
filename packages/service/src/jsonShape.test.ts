import { describe, expect, test } from 'vitest';

import { InputTooComplex, JsonShape } from './jsonShape.js';

/** What the shape check answers for `text` fed in pieces cut at `cuts` (byte offsets): 'ok' or its error text. */
function judge(text: string, cuts: number[], maxValues: number, maxDepth: number): string {
  const bytes = Buffer.from(text, 'utf8');
  const shape = new JsonShape(maxValues, maxDepth);
  try {
    let from = 0;
    for (const cut of [...cuts, bytes.length]) {
      shape.feed(bytes.subarray(from, cut));
      from = cut;
    }
    return 'ok';
  } catch (error) {
    if (!(error instanceof InputTooComplex)) throw error;
    return error.message;
  }
}

describe('JsonShape', () => {
  // Commas and brackets inside strings are not values or levels, whatever escapes come before a quote and
  // wherever a piece ends: each text is judged fed whole, then cut at every single offset, then byte by byte.
  test.each([
    { text: '[1,2,3]', values: 3, depth: 1, answer: 'ok' },
    { text: '[1,2,3,4]', values: 3, depth: 1, answer: 'The request holds too many values (at most 3).' },
    { text: '[[[]]]', values: 9, depth: 2, answer: 'The request is nested too deeply (at most 2 levels).' },
    { text: '["a,b,c,d,[[[["]', values: 1, depth: 1, answer: 'ok' },
    { text: '["\\",[[[,,,"]', values: 1, depth: 1, answer: 'ok' },
    { text: '["\\\\",[[', values: 1, depth: 1, answer: 'The request holds too many values (at most 1).' },
    { text: '["\\\\\\",[[,"]', values: 1, depth: 1, answer: 'ok' },
    { text: '["\\\\\\\\",1]', values: 1, depth: 1, answer: 'The request holds too many values (at most 1).' },
    { text: '{"é,ü":"—,[",\n"k":[]}', values: 2, depth: 2, answer: 'ok' },
    { text: '{"é,ü":"—,[",\n"k":[]}', values: 1, depth: 2, answer: 'The request holds too many values (at most 1).' },
  ])('$text with at most $values values and $depth levels: $answer', ({ text, values, depth, answer }) => {
    const length = Buffer.byteLength(text);
    expect(judge(text, [], values, depth)).toBe(answer);
    for (let cut = 0; cut <= length; cut++) expect(judge(text, [cut], values, depth)).toBe(answer);
    expect(judge(text, Array.from({ length }, (_, i) => i), values, depth)).toBe(answer);
  });
});
