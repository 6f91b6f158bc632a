import { notify } from '../shell/toasts/notify';

/** Raises a sync-error toast at most once a minute; the first failure always shows. */
export function createSyncErrorLimiter(
  message: string,
  now: () => number = Date.now,
  isClosed: () => boolean = () => false,
) {
  let lastToastAt: number | null = null;
  return () => {
    if (isClosed()) return;
    const at = now();
    if (lastToastAt !== null && at - lastToastAt < 60_000) return;
    lastToastAt = at;
    notify('syncError', message);
  };
}
