// One pending automatic-save timer: any change of the restart values starts the idle wait anew, and a save
// also fires once the interval has passed since the last one, so that typing without a pause is saved too.
import { useEffect, useRef, useState } from 'react';

export interface AutoSaveOptions {
  /** Whether a save is wanted at all (on, dirty, a saved song with a title). */
  active: boolean;
  /** The pause after the last change. */
  delayMs: number;
  /** The longest time between saves while changes keep coming. */
  intervalMs: number;
  /** Whatever says "the user is still at it": text, title, settings, song id; compared element by element. */
  restartKey: readonly unknown[];
  onFire: () => void;
}

const sameValues = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

/** Counts changes of the values, so that an equal array of a new render does not restart the wait. */
function useChangeCount(values: readonly unknown[]): number {
  const [seen, setSeen] = useState({ values, count: 0 });
  if (!sameValues(seen.values, values)) {
    const next = { values, count: seen.count + 1 };
    setSeen(next);
    return next.count;
  }
  return seen.count;
}

export function useAutoSave({ active, delayMs, intervalMs, restartKey, onFire }: AutoSaveOptions): void {
  const fire = useRef(onFire);
  useEffect(() => {
    fire.current = onFire;
  }, [onFire]);
  const changes = useChangeCount(restartKey);
  /** When the interval save is due; set when changes start coming after a save. */
  const due = useRef<number | null>(null);

  useEffect(() => {
    if (!active) {
      due.current = null;
      return undefined;
    }
    const now = Date.now();
    due.current ??= now + Math.max(0, intervalMs);
    const timer = setTimeout(
      () => {
        due.current = null;
        fire.current();
      },
      Math.max(0, Math.min(delayMs, due.current - now)),
    );
    return () => clearTimeout(timer);
  }, [active, delayMs, intervalMs, changes]);
}
