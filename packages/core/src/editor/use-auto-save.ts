// One pending automatic-save timer: any change of the restart values starts the idle wait anew, and a save
// also fires once the interval has passed since the last one, so that typing without a pause is saved too.
import { useEffect, useRef } from 'react';

export interface AutoSaveOptions {
  /** Whether a save is wanted at all (on, dirty, a saved song with a title). */
  active: boolean;
  /** The pause after the last change. */
  delayMs: number;
  /** The longest time between saves while changes keep coming. */
  intervalMs: number;
  /** What says "the user is still at it"; each is compared by value, so the settings come as a text. */
  restartKey: AutoSaveRestartKey;
  onFire: () => void;
}

export interface AutoSaveRestartKey {
  text: string;
  title: string;
  /** The metronome settings, serialised. */
  settings: string;
  songId: string;
  /** Counts settled saves: one that settles with edits left waits anew. */
  settled: number;
}

export function useAutoSave({ active, delayMs, intervalMs, restartKey, onFire }: AutoSaveOptions): void {
  const fire = useRef(onFire);
  useEffect(() => {
    fire.current = onFire;
  }, [onFire]);
  const { text, title, settings, songId, settled } = restartKey;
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
    // Every value of the key restarts the wait, though the timer itself reads none of them.
  }, [active, delayMs, intervalMs, text, title, settings, songId, settled]);
}
