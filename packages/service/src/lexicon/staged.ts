// An index that takes seconds to build, built in steps: the warm-up runs a few milliseconds of them at a time, so
// that calls asked meanwhile are answered between; a call that needs the index before then finishes it at once.
import { setImmediate as nextTurn } from 'node:timers/promises';

/** Lines, lemmas or words a build handles between two of its pauses. */
export const ITEMS_PER_STEP = 2000;

export interface Staged<T> {
  /** The index, finished now if the warm-up has not yet done so. */
  (): T;
  /** Builds it in slices of about `sliceMs`, yielding to other calls between them. */
  warm(sliceMs: number): Promise<void>;
}

/** `steps` yields wherever it may stop for a while and returns the index. */
export function staged<T>(steps: () => Generator<void, T, void>): Staged<T> {
  let running: Generator<void, T, void> | undefined;
  let built: { value: T } | undefined;
  const step = (): boolean => {
    running ??= steps();
    let next: IteratorResult<void, T>;
    try {
      next = running.next();
    } catch (error) {
      // A build that failed starts again at the next call, as one built at once would.
      running = undefined;
      throw error;
    }
    if (next.done) built = { value: next.value };
    return next.done === true;
  };
  const index = (() => {
    while (!built) step();
    return built.value;
  }) as Staged<T>;
  index.warm = async (sliceMs) => {
    while (!built) {
      const end = performance.now() + sliceMs;
      // At least one step a slice, however short it is.
      while (!step() && performance.now() < end);
      if (!built) await nextTurn();
    }
  };
  return index;
}
