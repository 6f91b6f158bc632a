// A full disk as IndexedDB reports it, and what the user is told then.

export const SONG_DISK_FULL =
  'The disk is full, so this song could not be saved on this computer. It is still being sent to your account; ' +
  'free some space to keep a local copy.';

export const NEW_SONG_DISK_FULL =
  'The disk is full, so this new song could not be saved. Free some space, then save it again.';

export const RECORDING_DISK_FULL =
  'The disk is full, so this recording could not be saved. Free some space, then choose Save again.';

export const START_DISK_FULL =
  'The disk is full, so your songs could not be stored on this computer. They are shown from your account; ' +
  'free some space to keep a local copy.';

/**
 * Whether a write failed for want of space: a QuotaExceededError itself, or an abort (or a bulk write) whose
 * cause is one. Dexie keeps the engine's error as `inner` (an abort's is the transaction's `error`), a bulk write
 * its errors as `failures`. The web view's store, on SQLite, says neither: a record it cannot write fails with an
 * UnknownError ("Unable to store record in object store"), and a commit the disk cannot take aborts the
 * transaction with no error at all. Only writes are judged here: an open or a read failing so is a damaged file.
 */
export function isDiskFullError(error: unknown): boolean {
  const seen = new Set<unknown>();
  const queue: unknown[] = [error];
  while (queue.length > 0 && seen.size < 16) {
    const cause = queue.shift();
    if (typeof cause !== 'object' || cause === null || seen.has(cause)) continue;
    seen.add(cause);
    const {
      name,
      inner,
      cause: next,
      failures,
    } = cause as {
      name?: unknown;
      inner?: unknown;
      cause?: unknown;
      failures?: unknown;
    };
    if (name === 'QuotaExceededError' || name === 'UnknownError' || cause instanceof DiskFullError)
      return true;
    if (name === 'AbortError' && (inner === null || inner === undefined) && next === undefined) return true;
    queue.push(inner, next);
    if (Array.isArray(failures)) queue.push(...(failures as unknown[]));
  }
  return false;
}

/** A local write that the full disk refused; what was refused is still sent to the service where it can be. */
export class DiskFullError extends Error {
  constructor(message = SONG_DISK_FULL, options?: ErrorOptions) {
    super(message, options);
    this.name = 'DiskFullError';
  }
}
