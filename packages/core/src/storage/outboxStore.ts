import type { OutboxEntry, SyncDatabase } from './syncDatabase';

/** The sync engine's view of the outbox table; always read in ascending `seq`. */
export interface OutboxStore {
  list(): Promise<OutboxEntry[]>;
  remove(seq: number): Promise<void>;
  /** Makes the outbox exactly these entries, in one transaction, so it is seen whole or not at all. */
  replaceAll(entries: OutboxEntry[]): Promise<void>;
}

function sameEntry(a: OutboxEntry, b: OutboxEntry): boolean {
  return (
    a.entityType === b.entityType &&
    a.entityId === b.entityId &&
    a.op === b.op &&
    a.baseUpdatedAt === b.baseUpdatedAt &&
    a.attempts === b.attempts &&
    a.createdAt === b.createdAt &&
    JSON.stringify(a.payload) === JSON.stringify(b.payload)
  );
}

export function createOutboxStore(db: SyncDatabase): OutboxStore {
  return {
    list: () => db.outbox.orderBy('seq').toArray(),
    remove: (seq) => db.outbox.delete(seq),
    // A save while many entries wait touches only the entries it changed, not the whole queue.
    replaceAll: (entries) =>
      db.transaction('rw', db.outbox, async () => {
        const current = new Map((await db.outbox.toArray()).map((entry) => [entry.seq, entry]));
        const wanted = new Set(entries.map((entry) => entry.seq));
        const gone = [...current.keys()].filter((seq) => !wanted.has(seq));
        const changed = entries.filter((entry) => {
          const old = current.get(entry.seq);
          return !old || !sameEntry(old, entry);
        });
        if (gone.length > 0) await db.outbox.bulkDelete(gone);
        if (changed.length > 0) await db.outbox.bulkPut(changed);
      }),
  };
}
