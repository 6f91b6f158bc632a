import type { OutboxEntry, SyncDatabase } from './syncDatabase';

/** The sync engine's view of the outbox table; always read in ascending `seq`. */
export interface OutboxStore {
  list(): Promise<OutboxEntry[]>;
  remove(seq: number): Promise<void>;
  /** Makes the outbox exactly these entries, in one transaction, so it is seen whole or not at all. */
  replaceAll(entries: OutboxEntry[]): Promise<void>;
  /** Reads the outbox and writes back what `change` makes of it, in one transaction. */
  modify(change: (entries: OutboxEntry[]) => OutboxEntry[]): Promise<OutboxEntry[]>;
  /**
   * The same for one record's entries only, with the largest `seq` stored; a save while many entries wait then
   * reads and writes only that record's.
   */
  modifyRecord(
    entityId: string,
    change: (entries: OutboxEntry[], largestSeq: number) => OutboxEntry[],
  ): Promise<OutboxEntry[]>;
}

function sameEntry(a: OutboxEntry, b: OutboxEntry): boolean {
  return (
    a.entityType === b.entityType &&
    a.entityId === b.entityId &&
    a.op === b.op &&
    a.baseUpdatedAt === b.baseUpdatedAt &&
    a.baseLyrics === b.baseLyrics &&
    a.attempts === b.attempts &&
    a.createdAt === b.createdAt &&
    a.changeId === b.changeId &&
    a.heldReason === b.heldReason &&
    a.retryAt === b.retryAt &&
    a.sent === b.sent &&
    JSON.stringify(a.payload) === JSON.stringify(b.payload)
  );
}

export function createOutboxStore(db: SyncDatabase): OutboxStore {
  // A save while many entries wait touches only the entries it changed, not the whole queue.
  async function writeChanges(current: OutboxEntry[], entries: OutboxEntry[]): Promise<void> {
    const bySeq = new Map(current.map((entry) => [entry.seq, entry]));
    const wanted = new Set(entries.map((entry) => entry.seq));
    const gone = current.map((entry) => entry.seq).filter((seq) => !wanted.has(seq));
    const changed = entries.filter((entry) => {
      const old = bySeq.get(entry.seq);
      return !old || !sameEntry(old, entry);
    });
    if (gone.length > 0) await db.outbox.bulkDelete(gone);
    if (changed.length > 0) await db.outbox.bulkPut(changed);
  }
  const list = () => db.outbox.orderBy('seq').toArray();
  return {
    list,
    remove: (seq) => db.outbox.delete(seq),
    replaceAll: (entries) => db.transaction('rw', db.outbox, async () => writeChanges(await list(), entries)),
    modify: (change) =>
      db.transaction('rw', db.outbox, async () => {
        const current = await list();
        const next = change(current);
        await writeChanges(current, next);
        return next;
      }),
    modifyRecord: (entityId, change) =>
      db.transaction('rw', db.outbox, async () => {
        const current = await db.outbox.where('entityId').equals(entityId).sortBy('seq');
        const last = await db.outbox.orderBy('seq').last();
        const next = change(current, last?.seq ?? 0);
        await writeChanges(current, next);
        return next;
      }),
  };
}
