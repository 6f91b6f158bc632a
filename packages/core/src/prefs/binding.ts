// The page's one current preferences store, bound to the signed-in account or to none.

import { accountPreferencesAdapter, PreferencesStore, unboundPreferencesAdapter } from './store';

export interface PreferencesBinding {
  readonly accountId: string | null;
  readonly store: PreferencesStore;
  holders: number;
  ended: boolean;
}

function unboundBinding(): PreferencesBinding {
  return {
    accountId: null,
    store: new PreferencesStore(unboundPreferencesAdapter),
    holders: 0,
    ended: false,
  };
}

function accountBinding(accountId: string): PreferencesBinding {
  let ended = false;
  // An ended binding's store never writes into the account's document again, however long it is held.
  const store = new PreferencesStore(accountPreferencesAdapter(accountId, () => !ended));
  return {
    accountId,
    store,
    holders: 0,
    get ended() {
      return ended;
    },
    set ended(value: boolean) {
      ended = value;
    },
  };
}

let current: PreferencesBinding = unboundBinding();
const bindingListeners = new Set<() => void>();

function replaceBinding(next: PreferencesBinding): void {
  current.ended = true;
  current.store.dispose();
  current = next;
  for (const listener of [...bindingListeners]) listener();
}

/** Binds the account (or no account) and returns the release of this hold. */
export function bindPreferencesStore(accountId: string | null): () => void {
  if (accountId === null) {
    if (current.accountId !== null) replaceBinding(unboundBinding());
    return () => {};
  }
  if (current.accountId !== accountId) replaceBinding(accountBinding(accountId));
  const binding = current;
  binding.holders += 1;
  let released = false;
  return () => {
    if (released || binding.ended) return;
    released = true;
    binding.holders -= 1;
    if (binding.holders === 0) replaceBinding(unboundBinding());
  };
}

export function getPreferencesBinding(): PreferencesBinding {
  return current;
}

export function getPreferencesStore(): PreferencesStore {
  return current.store;
}

export function subscribePreferencesBinding(listener: () => void): () => void {
  bindingListeners.add(listener);
  return () => bindingListeners.delete(listener);
}
