// One take at a time for a recorder view: the capture, its seconds counter, the automatic stop and the end of
// the view. A take cut short by leaving the view is finished like a stopped one, so nothing recorded is lost.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import type { CaptureHandle, CaptureOptions } from './media-capture';
import { useMediaCapture } from './media-capture';

export interface TakeCapture<Meta> {
  recording: boolean;
  seconds: number;
  /** The running take's levels; null between takes. */
  handle: CaptureHandle | null;
  start(options: CaptureOptions, meta: Meta): Promise<void>;
  stop(): void;
  resetSeconds(): void;
}

export function useTakeCapture<Meta>(
  /** Stores the finished take; the counter goes back to 0 once it is done. */
  onFinished: (blob: Blob, seconds: number, meta: Meta) => Promise<void>,
  maxSeconds = 0,
): TakeCapture<Meta> {
  const capture = useMediaCapture();
  const [handle, setHandle] = useState<CaptureHandle | null>(null);
  const [seconds, setSeconds] = useState(0);
  const running = useRef<CaptureHandle | null>(null);
  const counted = useRef(0);
  const finish = useRef(onFinished);
  useLayoutEffect(() => {
    finish.current = onFinished;
  });

  const stop = useCallback(() => {
    const current = running.current;
    if (!current) return;
    running.current = null;
    setHandle(null);
    current.stop();
  }, []);

  const start = useCallback(
    async (options: CaptureOptions, meta: Meta) => {
      if (running.current) return;
      let take: CaptureHandle;
      try {
        take = await capture.start(options);
      } catch (error) {
        console.error('Failed to start recording:', error);
        return;
      }
      running.current = take;
      counted.current = 0;
      setSeconds(0);
      setHandle(take);
      void take.finished
        .then((blob) => finish.current(blob, counted.current, meta))
        .catch((error: unknown) => console.error('Failed to save recording:', error))
        .finally(() => {
          if (running.current !== null) return;
          counted.current = 0;
          setSeconds(0);
        });
    },
    [capture],
  );

  useEffect(() => {
    if (!handle) return undefined;
    const timer = setInterval(() => {
      counted.current += 1;
      setSeconds(counted.current);
    }, 1000);
    return () => clearInterval(timer);
  }, [handle]);

  useEffect(() => {
    if (handle && maxSeconds > 0 && seconds >= maxSeconds) stop();
  }, [handle, maxSeconds, seconds, stop]);

  useEffect(() => stop, [stop]);

  const resetSeconds = useCallback(() => {
    counted.current = 0;
    setSeconds(0);
  }, []);

  return { recording: handle !== null, seconds, handle, start, stop, resetSeconds };
}
