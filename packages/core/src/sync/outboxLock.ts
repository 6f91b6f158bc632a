// One window at a time pushes, pulls or queues into an account's outbox. The in-memory mutex and frozen set of one
// engine cannot see another window's writes, so without this a change merged into an entry that another window is
// pushing would be lost.

import { webLocks, type LockManagerLike } from '../storage/openSyncAccount';

export interface OutboxLock {
  run<T>(work: () => Promise<T>): Promise<T>;
}

/** Without Web Locks there is only this window: the work runs unlocked. */
export const noOutboxLock: OutboxLock = { run: (work) => work() };

export const outboxLockName = (accountId: string) => `versari-sync-outbox:${accountId}`;

export function createOutboxLock(accountId: string, locks: LockManagerLike | null = webLocks()): OutboxLock {
  if (!locks) return noOutboxLock;
  const name = outboxLockName(accountId);
  return {
    run: <T>(work: () => Promise<T>) => locks.request(name, { mode: 'exclusive' }, work) as Promise<T>,
  };
}
