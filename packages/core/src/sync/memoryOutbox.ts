// The outbox over a full disk: once the disk refuses an outbox write, the whole outbox as it should be stored is
// kept here and pushed from here, and written down as soon as the disk takes it again.

import { isDiskFullError } from '../storage/diskFull';
import type { OutboxStore } from '../storage/outboxStore';
import type { OutboxEntry } from '../storage/syncDatabase';

const bySeq = (entries: OutboxEntry[]) => [...entries].sort((a, b) => a.seq - b.seq);

export class MemoryFallbackOutbox implements OutboxStore {
  private memory: OutboxEntry[] | null = null;
  /** What was stored when the memory took over: an entry stored later came from another window and stays. */
  private storedWhenFull = new Set<number>();

  constructor(private readonly stored: OutboxStore) {}

  /** Whether some of the outbox exists only here. */
  get holdsUnstored(): boolean {
    return this.memory !== null;
  }

  async list(): Promise<OutboxEntry[]> {
    return this.memory ? [...this.memory] : this.stored.list();
  }

  async remove(seq: number): Promise<void> {
    await this.modify((entries) => entries.filter((e) => e.seq !== seq));
  }

  async replaceAll(entries: OutboxEntry[]): Promise<void> {
    await this.change(
      () => this.stored.replaceAll(entries),
      () => {
        this.memory = bySeq(entries);
      },
    );
  }

  modify(change: (entries: OutboxEntry[]) => OutboxEntry[]): Promise<OutboxEntry[]> {
    return this.change(
      () => this.stored.modify(change),
      (memory) => (this.memory = bySeq(change(memory))),
    );
  }

  modifyRecord(
    entityId: string,
    change: (entries: OutboxEntry[], largestSeq: number) => OutboxEntry[],
  ): Promise<OutboxEntry[]> {
    return this.change(
      () => this.stored.modifyRecord(entityId, change),
      (memory) => {
        const largestSeq = Math.max(0, ...memory.map((e) => e.seq));
        const next = change(
          memory.filter((e) => e.entityId === entityId),
          largestSeq,
        );
        this.memory = bySeq([...memory.filter((e) => e.entityId !== entityId), ...next]);
        return next;
      },
    );
  }

  private async change<T>(onDisk: () => Promise<T>, inMemory: (memory: OutboxEntry[]) => T): Promise<T> {
    if (this.memory === null) {
      try {
        return await onDisk();
      } catch (error) {
        if (!isDiskFullError(error)) throw error;
        // Reads still work on a full disk.
        this.memory = await this.stored.list();
        this.storedWhenFull = new Set(this.memory.map((e) => e.seq));
      }
    }
    const result = inMemory(this.memory);
    await this.writeDown();
    return result;
  }

  /** Answers whether nothing of the outbox is left only here. */
  private async writeDown(): Promise<boolean> {
    const memory = this.memory;
    if (memory === null) return true;
    const mine = new Set(memory.map((e) => e.seq));
    try {
      await this.stored.modify((current) =>
        bySeq([...memory, ...current.filter((e) => !mine.has(e.seq) && !this.storedWhenFull.has(e.seq))]),
      );
    } catch {
      // Still full, or closed: the memory stays the outbox and the next write tries again.
      return false;
    }
    if (this.memory === memory) this.memory = null;
    return this.memory === null;
  }
}
