// Takes the database would not keep. They stay in the page, at the top of their song's list, until they are
// saved again or deleted, whichever view is on show meanwhile.
import { useSyncExternalStore } from 'react';

import { notify } from '../shell/toasts/notify';
import { isDiskFullError, RECORDING_DISK_FULL } from '../storage/diskFull';
import type { Recording } from './recordings';

export interface UnsavedTake {
  key: string;
  songId: string;
  label: string;
  blob: Blob;
  duration: number;
  /** While "Save again" runs: a second click must not store it twice. */
  saving?: boolean;
}

let takes: readonly UnsavedTake[] = [];
let nextKey = 0;
const listeners = new Set<() => void>();

function replace(next: readonly UnsavedTake[]): void {
  takes = next;
  for (const listener of [...listeners]) listener();
}

export function keepUnsavedTake(take: Omit<UnsavedTake, 'key'>): UnsavedTake {
  const kept = { ...take, key: `unsaved_${nextKey++}` };
  replace([kept, ...takes]);
  return kept;
}

export function dropUnsavedTake(key: string): void {
  replace(takes.filter((take) => take.key !== key));
}

function markSaving(key: string, saving: boolean): void {
  replace(takes.map((take) => (take.key === key ? { ...take, saving } : take)));
}

// How many takes the page holds that no database has: closing the window would lose them.
const unsavedTakeCount = (): number => takes.length;

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
};

/** The number of unsaved takes of every song, kept up to date. */
export function useUnsavedTakeCount(): number {
  return useSyncExternalStore(subscribe, unsavedTakeCount);
}

export function useUnsavedTakes(songId: string | null): UnsavedTake[] {
  const all = useSyncExternalStore(subscribe, () => takes);
  return songId === null ? [] : all.filter((take) => take.songId === songId);
}

const COULD_NOT_SAVE_RECORDING = "Couldn't save recording";

const failureText = (error: unknown) =>
  isDiskFullError(error) ? RECORDING_DISK_FULL : COULD_NOT_SAVE_RECORDING;

type Store = (blob: Blob, label: string, duration: number, songId: string) => Promise<Recording | undefined>;

/**
 * Stores a finished take, once more after a failure; a take that fails twice is kept unsaved here and the user
 * is told. Resolves with the stored record, or undefined.
 */
export async function storeOrKeep(
  store: Store,
  take: Omit<UnsavedTake, 'key'>,
): Promise<Recording | undefined> {
  let failure: unknown;
  for (let attempt = 0; attempt < 2; attempt += 1) {
    try {
      return await store(take.blob, take.label, take.duration, take.songId);
    } catch (error) {
      console.error('Failed to save recording:', error);
      failure = error;
    }
  }
  keepUnsavedTake(take);
  notify('info', failureText(failure));
  return undefined;
}

/** "Save again": one attempt; the take stays unsaved when it fails. */
export async function saveAgain(store: Store, take: UnsavedTake): Promise<Recording | undefined> {
  const current = takes.find((t) => t.key === take.key);
  if (!current || current.saving) return undefined;
  markSaving(take.key, true);
  try {
    const stored = await store(take.blob, take.label, take.duration, take.songId);
    dropUnsavedTake(take.key);
    return stored;
  } catch (error) {
    console.error('Failed to save recording:', error);
    notify('info', failureText(error));
    markSaving(take.key, false);
    return undefined;
  }
}
