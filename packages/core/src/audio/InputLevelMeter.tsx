// A small bar that shows the microphone is heard while dictation runs. It follows the level outside React, so
// ten levels a second never render the editor it sits in.
import { useEffect, useRef } from 'react';

import './dictation.css';

const FLOOR_DB = -60;

/** The meter's fill for an RMS level: decibels from -60 (empty) to 0 (full), as a level meter reads. */
export function meterFraction(level: number): number {
  if (!(level > 0)) return 0;
  const db = 20 * Math.log10(Math.min(level, 1));
  return Math.min(1, Math.max(0, (db - FLOOR_DB) / -FLOOR_DB));
}

export function InputLevelMeter({
  subscribe,
}: {
  subscribe: (listener: (level: number) => void) => () => void;
}) {
  const meter = useRef<HTMLSpanElement>(null);
  const fill = useRef<HTMLSpanElement>(null);
  useEffect(
    () =>
      subscribe((level) => {
        const fraction = meterFraction(level);
        fill.current?.style.setProperty('transform', `scaleX(${fraction})`);
        meter.current?.setAttribute('aria-valuenow', String(Math.round(fraction * 100)));
      }),
    [subscribe],
  );
  return (
    <span
      ref={meter}
      className="input-level-meter"
      role="meter"
      aria-label="Microphone level"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={0}
    >
      <span ref={fill} className="input-level-meter-fill" />
    </span>
  );
}
