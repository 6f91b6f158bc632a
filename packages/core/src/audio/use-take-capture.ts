// One take at a time for a recorder view: the capture, its seconds counter, the automatic stop and the end of
// the view. A take cut short by leaving the view is finished like a stopped one, so nothing recorded is lost.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import type { CaptureHandle, CaptureOptions } from './media-capture';
import { useMediaCapture } from './media-capture';

export interface TakeCapture<Meta> {
  recording: boolean;
  /** From the click until the microphone answers: further starts are ignored meanwhile. */
  starting: boolean;
  seconds: number;
  /** The running take's levels; null between takes. */
  handle: CaptureHandle | null;
  start(options: CaptureOptions, meta: Meta): Promise<void>;
  stop(): void;
}

/** A take and its own counter, so nothing outside it (another take, a deletion) can change its length. */
interface RunningTake {
  handle: CaptureHandle;
  seconds: number;
}

interface PendingStart {
  cancelled: boolean;
}

export function useTakeCapture<Meta>(
  /** Stores the finished take; the counter goes back to 0 once it is done. */
  onFinished: (blob: Blob, seconds: number, meta: Meta) => Promise<void>,
  maxSeconds = 0,
): TakeCapture<Meta> {
  const capture = useMediaCapture();
  const [handle, setHandle] = useState<CaptureHandle | null>(null);
  const [starting, setStarting] = useState(false);
  const [seconds, setSeconds] = useState(0);
  const running = useRef<RunningTake | null>(null);
  const pending = useRef<PendingStart | null>(null);
  const finish = useRef(onFinished);
  useLayoutEffect(() => {
    finish.current = onFinished;
  });

  const stop = useCallback(() => {
    // A stop while the microphone is still being opened releases it as soon as it arrives.
    const opening = pending.current;
    if (opening) {
      opening.cancelled = true;
      pending.current = null;
      setStarting(false);
    }
    const current = running.current;
    if (!current) return;
    running.current = null;
    setHandle(null);
    current.handle.stop();
  }, []);

  const start = useCallback(
    async (options: CaptureOptions, meta: Meta) => {
      if (running.current || pending.current) return;
      const opening: PendingStart = { cancelled: false };
      pending.current = opening;
      setStarting(true);
      let captured: CaptureHandle;
      try {
        captured = await capture.start(options);
      } catch (error) {
        if (pending.current === opening) {
          pending.current = null;
          setStarting(false);
        }
        console.error('Failed to start recording:', error);
        return;
      }
      if (opening.cancelled) {
        captured.stop();
        void captured.finished.catch(() => {});
        return;
      }
      pending.current = null;
      setStarting(false);
      const take: RunningTake = { handle: captured, seconds: 0 };
      running.current = take;
      setSeconds(0);
      setHandle(captured);
      void captured.finished
        .then((blob) => finish.current(blob, take.seconds, meta))
        .catch((error: unknown) => console.error('Failed to save recording:', error))
        .finally(() => {
          if (running.current === null && pending.current === null) setSeconds(0);
        });
    },
    [capture],
  );

  useEffect(() => {
    const take = running.current;
    if (!handle || take?.handle !== handle) return undefined;
    const timer = setInterval(() => {
      take.seconds += 1;
      setSeconds(take.seconds);
    }, 1000);
    return () => clearInterval(timer);
  }, [handle]);

  useEffect(() => {
    if (handle && maxSeconds > 0 && seconds >= maxSeconds) stop();
  }, [handle, maxSeconds, seconds, stop]);

  useEffect(() => stop, [stop]);

  return { recording: handle !== null, starting, seconds, handle, start, stop };
}
