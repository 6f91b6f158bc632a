// How far a slider's track is filled: the shared style sheet draws the accent up to the thumb from this, since
// neither engine fills a track it no longer paints natively.
import type { CSSProperties } from 'react';

/** The style that sets a slider's fill for `value` between `min` and `max` (a fraction, clamped to 0..1). */
export function rangeFillStyle(value: number, min: number, max: number): CSSProperties {
  const fraction =
    max > min && Number.isFinite(value) ? Math.min(1, Math.max(0, (value - min) / (max - min))) : 0;
  return { '--range-fill': String(fraction) } as CSSProperties;
}
