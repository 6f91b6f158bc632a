// One pending automatic-save timer: any change of `restartKey` starts the wait anew.
import { useEffect, useRef } from 'react';

export interface AutoSaveOptions {
  /** Whether a save is wanted at all (on, dirty, a saved song with a title). */
  active: boolean;
  delayMs: number;
  /** Anything whose change means "the user is still at it": text, title, settings, song id. */
  restartKey: unknown;
  onFire: () => void;
}

export function useAutoSave({ active, delayMs, restartKey, onFire }: AutoSaveOptions): void {
  const fire = useRef(onFire);
  useEffect(() => {
    fire.current = onFire;
  }, [onFire]);

  useEffect(() => {
    if (!active) return undefined;
    const timer = setTimeout(() => fire.current(), delayMs);
    return () => clearTimeout(timer);
  }, [active, delayMs, restartKey]);
}
