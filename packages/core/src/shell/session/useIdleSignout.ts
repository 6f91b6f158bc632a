import { useEffect, useRef } from 'react';

export const IDLE_CHECK_MS = 30_000;
const ACTIVITY_EVENTS = ['pointerdown', 'pointermove', 'keydown', 'wheel'] as const;

/**
 * Calls onIdle at every 30-second check once the window has seen no pointer, key or wheel
 * activity for `minutes`; 0 or less watches nothing.
 */
export function useIdleSignout(minutes: number, onIdle: () => void): void {
  const latest = useRef(onIdle);
  useEffect(() => {
    latest.current = onIdle;
  }, [onIdle]);

  useEffect(() => {
    if (!(minutes > 0)) return;
    let lastActivity = Date.now();
    const mark = () => {
      lastActivity = Date.now();
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, mark, { passive: true });
    const limit = minutes * 60_000;
    const timer = setInterval(() => {
      if (Date.now() - lastActivity >= limit) latest.current();
    }, IDLE_CHECK_MS);
    return () => {
      clearInterval(timer);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, mark);
    };
  }, [minutes]);
}
