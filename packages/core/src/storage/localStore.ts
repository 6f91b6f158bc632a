// Local storage that never throws: a missing, disabled or full store reads as absent and drops writes, so callers
// only ever deal with "no value" and fall back to their defaults.

import { RHYME_RECENT_KEY, rhymeRecentKey } from './accountScope';

function storage(): Storage | null {
  try {
    // Reading the property itself throws where storage is disabled.
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readLocal(name: string): string | null {
  try {
    return storage()?.getItem(name) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(name: string, text: string): void {
  tryWriteLocal(name, text);
}

/** Like `writeLocal`, for callers that tell the user when a copy could not be kept: false when dropped. */
export function tryWriteLocal(name: string, text: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    store.setItem(name, text);
    return true;
  } catch {
    // Full or disabled: the value is dropped; the caller's in-memory state stands.
    return false;
  }
}

export function removeLocal(name: string): void {
  try {
    storage()?.removeItem(name);
  } catch {
    // Nothing to report: a value that cannot be removed cannot be read either.
  }
}

export function listLocalKeys(): string[] {
  try {
    const store = storage();
    if (!store) return [];
    const keys: string[] = [];
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i);
      if (key !== null) keys.push(key);
    }
    return keys;
  } catch {
    return [];
  }
}

/** The two-operation storage the rhyme panel keeps its recent searches in; it reaches only that one name. */
export interface RecentSearchStorage {
  getItem(name: string): string | null;
  setItem(name: string, text: string): void;
}

export function rhymeRecentStorage(accountId: string): RecentSearchStorage {
  const scoped = rhymeRecentKey(accountId);
  return {
    getItem: (name) => (name === RHYME_RECENT_KEY ? readLocal(scoped) : null),
    setItem: (name, text) => {
      if (name === RHYME_RECENT_KEY) writeLocal(scoped, text);
    },
  };
}
