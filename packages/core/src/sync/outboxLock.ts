// Two cross-window locks per account. The outbox lock orders every read-modify-write of the outbox, so no window's
// merge is overwritten by another's; it is held only for the local write, never over the network. The push lock lets
// one window at a time push or pull, so two windows never send the same entries; a window's local saves never wait
// for it.

import { webLocks, type LockManagerLike } from '../storage/openSyncAccount';

export interface OutboxLock {
  run<T>(work: () => Promise<T>): Promise<T>;
}

/** Without Web Locks there is only this window: the work runs unlocked. */
export const noOutboxLock: OutboxLock = { run: (work) => work() };

export const outboxLockName = (accountId: string) => `versari-sync-outbox:${accountId}`;
export const pushLockName = (accountId: string) => `versari-sync-push:${accountId}`;

export function createOutboxLock(accountId: string, locks: LockManagerLike | null = webLocks()): OutboxLock {
  return exclusiveLock(outboxLockName(accountId), locks);
}

export function createPushLock(accountId: string, locks: LockManagerLike | null = webLocks()): OutboxLock {
  return exclusiveLock(pushLockName(accountId), locks);
}

function exclusiveLock(name: string, locks: LockManagerLike | null): OutboxLock {
  if (!locks) return noOutboxLock;
  return {
    run: <T>(work: () => Promise<T>) => locks.request(name, { mode: 'exclusive' }, work) as Promise<T>,
  };
}
