import { setImmediate as nextTurn } from 'node:timers/promises';

import { describe, expect, test } from 'vitest';

import { staged } from './staged.js';

/** A build of `count` steps that records how far it got. */
function counting(count: number, failAt?: number) {
  const seen = { steps: 0, starts: 0 };
  const index = staged(function* () {
    seen.starts += 1;
    for (let at = 0; at < count; at++) {
      if (at === failAt && seen.starts === 1) throw new Error('unreadable');
      seen.steps += 1;
      yield;
    }
    return `built in ${seen.starts}`;
  });
  return { index, seen };
}

describe('an index built in steps', () => {
  test('the warm-up lets other calls in between its slices and builds it once', async () => {
    const { index, seen } = counting(50);
    let answeredMeanwhile = 0;
    let warming = true;
    const other = (async () => {
      while (warming) {
        answeredMeanwhile += 1;
        await nextTurn();
      }
    })();
    // Slices of no time: one step each, so every step is followed by a turn of the other call.
    await index.warm(0);
    warming = false;
    await other;
    expect(answeredMeanwhile).toBeGreaterThanOrEqual(50);
    expect(index()).toBe('built in 1');
    expect(seen).toEqual({ steps: 50, starts: 1 });
  });

  test('a call before the warm-up is done finishes the build at once; the warm-up then ends', async () => {
    const { index, seen } = counting(10);
    const warming = index.warm(0);
    expect(index()).toBe('built in 1');
    await warming;
    expect(seen).toEqual({ steps: 10, starts: 1 });
  });

  test('a build that failed starts again at the next call', () => {
    const { index, seen } = counting(5, 3);
    expect(() => index()).toThrow('unreadable');
    expect(index()).toBe('built in 2');
    expect(seen.starts).toBe(2);
  });
});
