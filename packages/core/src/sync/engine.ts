// Keeps one kind of record in step between the account database and the service: local changes are written and
// queued first, pushed after a quiet period and settled by the service's verdict; pulls never overwrite a row that
// holds an unconfirmed change.

import type { OutboxStore } from '../storage/outboxStore';
import type { CursorStorage } from '../storage/openSyncAccount';
import type { EntityStore } from '../storage/songStore';
import type { OutboxEntry, Song } from '../storage/syncDatabase';
import { coalesceOutbox, type OutboxChange } from './outbox';
import { noOutboxLock, type OutboxLock } from './outboxLock';

export interface PushResult {
  applied: { seq: number; entityId: string; record: Song | null }[];
  conflicts: { seq: number; serverRecord: Song; pushApplied: boolean }[];
  rejected: { seq: number; entityId: string; code: string; message: string }[];
}

export interface PullResult {
  changed: Song[];
  tombstoned: string[];
  nextCursor: string;
}

export interface SyncTransport {
  push(entries: OutboxEntry[]): Promise<PushResult>;
  pull(cursor: string | null): Promise<PullResult>;
}

export interface ConflictNotice {
  entityId: string;
  serverRecord: Song;
}

export interface RejectionNotice {
  entityId: string;
  code: string;
  message: string;
  op: OutboxEntry['op'];
}

export interface EntitySyncEngineOptions {
  entityType: string;
  store: EntityStore;
  outbox: OutboxStore;
  transport: SyncTransport;
  cursorStorage: CursorStorage;
  debounceMs?: number;
  now?: () => number;
  onConflict?: (notice: ConflictNotice) => void;
  onRejected?: (notice: RejectionNotice) => void;
  onSyncError?: (error: unknown) => void;
  /** Shared with the account's other windows; see outboxLock.ts. */
  lock?: OutboxLock;
}

const ignore = () => undefined;

export class EntitySyncEngine {
  private readonly entityType: string;
  private readonly store: EntityStore;
  private readonly outbox: OutboxStore;
  private readonly transport: SyncTransport;
  private readonly cursorStorage: CursorStorage;
  private readonly debounceMs: number;
  private readonly now: () => number;
  private readonly lock: OutboxLock;
  private readonly options: EntitySyncEngineOptions;

  private seqCounter: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pushingSeqs = new Set<number>();
  /** Tail of the outbox-write mutex. */
  private writes: Promise<unknown> = Promise.resolve();
  /** Tail of the flush chain: pushes, and pulls with their apply, one after another. */
  private flushes: Promise<unknown> = Promise.resolve();
  /** True while this engine's flush or pull holds the cross-window lock. */
  private holdingLock = false;

  constructor(options: EntitySyncEngineOptions) {
    this.options = options;
    this.entityType = options.entityType;
    this.store = options.store;
    this.outbox = options.outbox;
    this.transport = options.transport;
    this.cursorStorage = options.cursorStorage;
    this.debounceMs = options.debounceMs ?? 1500;
    this.now = options.now ?? Date.now;
    this.lock = options.lock ?? noOutboxLock;
  }

  create(record: Song): Promise<void> {
    return this.localChange(async () => {
      await this.store.put(record, 'local', { unacknowledged: true });
      await this.enqueue({ op: 'create', entityId: record.id, payload: record, baseUpdatedAt: null });
    });
  }

  update(record: Song): Promise<void> {
    return this.localChange(async () => {
      const before = await this.store.get(record.id);
      await this.store.put(record, 'local');
      await this.enqueue({
        op: 'update',
        entityId: record.id,
        payload: record,
        baseUpdatedAt: before?.updatedAt ?? null,
      });
    });
  }

  delete(id: string): Promise<void> {
    return this.localChange(async () => {
      const before = await this.store.get(id);
      await this.store.softDelete(id, 'local');
      const cancelledCreate = await this.enqueue({
        op: 'delete',
        entityId: id,
        payload: null,
        baseUpdatedAt: before?.updatedAt ?? null,
      });
      // Nothing will ever be sent for a song that never left the device, so its row must not count as unsynced.
      if (cancelledCreate) {
        const row = await this.store.get(id);
        if (row) await this.store.markSynced(id, row.updatedAt);
      }
    });
  }

  start(): Promise<void> {
    return this.reconcile({ full: true });
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  flushNow(): Promise<PushResult | null> {
    return this.inFlushChain(() => this.runFlush());
  }

  async reconcile({ full }: { full: boolean }): Promise<void> {
    // In the flush chain, so a pull that started before a push was confirmed cannot revert it.
    await this.inFlushChain(() => this.pullAndApply(full));
    await this.flushNow();
  }

  private inFlushChain<T>(work: () => Promise<T>): Promise<T> {
    const run = this.flushes.catch(ignore).then(() => this.underLock(work));
    this.flushes = run.catch(ignore);
    return run;
  }

  private underLock<T>(work: () => Promise<T>): Promise<T> {
    return this.lock.run(async () => {
      this.holdingLock = true;
      try {
        return await work();
      } finally {
        // Changes queued while the lock was held are written before another window may take it.
        await this.writes.catch(ignore);
        this.holdingLock = false;
      }
    });
  }

  private serializeOutboxWrite<T>(work: () => Promise<T>): Promise<T> {
    const run = this.writes.catch(ignore).then(work);
    this.writes = run.catch(ignore);
    return run;
  }

  private async localChange(body: () => Promise<void>): Promise<void> {
    const write = () => this.serializeOutboxWrite(body);
    await (this.holdingLock ? write() : this.lock.run(write));
    this.scheduleFlush();
  }

  private scheduleFlush(): void {
    this.stop();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flushNow().catch((error: unknown) => this.options.onSyncError?.(error));
    }, this.debounceMs);
  }

  /** Queues a change; answers whether it cancelled an unsent create (nothing left for the record). */
  private async enqueue(change: Omit<OutboxChange, 'entityType'>): Promise<boolean> {
    let cancelledCreate = false;
    const full = { ...change, entityType: this.entityType };
    // Only this record's entries take part in the merge, so only they are read and written.
    await this.outbox.modifyRecord(change.entityId, (stored, largestSeq) => {
      const entries = stored.filter((e) => e.entityType === this.entityType);
      const others = stored.filter((e) => e.entityType !== this.entityType);
      // Another window may have queued entries since this engine last counted: never reuse a stored number.
      this.seqCounter = Math.max(this.seqCounter ?? 0, largestSeq) + 1;
      const next = coalesceOutbox(entries, full, this.seqCounter, this.now, this.pushingSeqs);
      const hadUnsentCreate = entries.some((e) => e.op === 'create' && !this.pushingSeqs.has(e.seq));
      cancelledCreate = change.op === 'delete' && hadUnsentCreate && next.length === 0;
      return [...others, ...next];
    });
    return cancelledCreate;
  }

  private isRecord(entry: OutboxEntry, entityId: string): boolean {
    return entry.entityType === this.entityType && entry.entityId === entityId;
  }

  private async runFlush(): Promise<PushResult | null> {
    const entries = await this.serializeOutboxWrite(async () => {
      const list = await this.outbox.list();
      this.pushingSeqs = new Set(list.map((entry) => entry.seq));
      return list;
    });
    if (entries.length === 0) {
      this.pushingSeqs = new Set();
      return null;
    }
    try {
      const result = await this.transport.push(entries);
      const requeued = await this.serializeOutboxWrite(() => this.settlePush(entries, result));
      if (requeued) this.scheduleFlush();
      return result;
    } finally {
      await this.serializeOutboxWrite(async () => {
        this.pushingSeqs = new Set();
        await this.foldQueuedBehind(entries);
      });
    }
  }

  private async followersOf(entry: OutboxEntry): Promise<OutboxEntry[]> {
    const current = await this.outbox.list();
    return current.filter((e) => this.isRecord(e, entry.entityId) && e.seq !== entry.seq);
  }

  private async rebase(followers: OutboxEntry[], baseUpdatedAt: string): Promise<void> {
    const seqs = new Set(followers.map((e) => e.seq));
    await this.outbox.modify((entries) =>
      entries.map((e) => (seqs.has(e.seq) ? { ...e, baseUpdatedAt } : e)),
    );
  }

  /** Answers whether something was queued again and wants another push. */
  private async settlePush(pushed: OutboxEntry[], result: PushResult): Promise<boolean> {
    const bySeq = new Map(pushed.map((entry) => [entry.seq, entry]));
    let requeued = false;

    for (const verdict of result.applied) {
      const entry = bySeq.get(verdict.seq);
      if (!entry) continue;
      const followers = await this.followersOf(entry);
      await this.outbox.remove(entry.seq);
      if (verdict.record) await this.store.acknowledge(entry.entityId);
      if (followers.length > 0) {
        if (verdict.record) await this.rebase(followers, verdict.record.updatedAt);
      } else if (verdict.record) {
        await this.store.markSynced(entry.entityId, verdict.record.updatedAt);
      } else {
        const row = await this.store.get(entry.entityId);
        if (row) await this.store.markSynced(entry.entityId, row.updatedAt);
      }
    }

    for (const verdict of result.conflicts) {
      const entry = bySeq.get(verdict.seq);
      if (!entry) continue;
      const followers = await this.followersOf(entry);
      await this.outbox.remove(entry.seq);
      await this.store.acknowledge(entry.entityId);
      const notice = { entityId: entry.entityId, serverRecord: verdict.serverRecord };
      if (followers.length > 0) {
        if (verdict.pushApplied) {
          await this.rebase(followers, verdict.serverRecord.updatedAt);
          this.options.onConflict?.(notice);
        }
      } else {
        await this.store.put(verdict.serverRecord, 'sync');
        await this.store.markSynced(entry.entityId, verdict.serverRecord.updatedAt);
        this.options.onConflict?.(notice);
      }
    }

    for (const verdict of result.rejected) {
      const entry = bySeq.get(verdict.seq);
      if (!entry) continue;
      const followers = await this.followersOf(entry);
      const notice = { entityId: entry.entityId, code: verdict.code, message: verdict.message, op: entry.op };
      const unacknowledged = await this.store.isUnacknowledged(entry.entityId);
      if (entry.op === 'update' && verdict.code === 'NOT_FOUND' && unacknowledged) {
        // The service never took the song (its create was refused earlier): send it as a new song again. The
        // entry stays in the outbox, so changes queued behind it fold into the create.
        const create: OutboxEntry = { ...entry, op: 'create', baseUpdatedAt: null };
        await this.outbox.modify((entries) => entries.map((e) => (e.seq === entry.seq ? create : e)));
        requeued = true;
        continue;
      }
      if (entry.op === 'create') {
        // The song may exist nowhere but here: drop what was queued, keep the row dirty so no pull replaces it.
        const drop = new Set([entry.seq, ...followers.map((e) => e.seq)]);
        await this.outbox.modify((entries) => entries.filter((e) => !drop.has(e.seq)));
      } else {
        await this.outbox.remove(entry.seq);
        // A song the service never took exists only here: its row stays unsynced.
        if (followers.length === 0 && !unacknowledged) {
          const row = await this.store.get(entry.entityId);
          if (row) await this.store.markSynced(entry.entityId, entry.baseUpdatedAt ?? row.updatedAt);
        }
      }
      this.options.onRejected?.(notice);
    }
    return requeued;
  }

  /** Changes queued behind a push that did not settle merge into the still-queued pushed entry. */
  private async foldQueuedBehind(pushed: OutboxEntry[]): Promise<void> {
    const pushedSeqs = new Set(pushed.map((e) => e.seq));
    await this.outbox.modify((current) => {
      const stillQueued = current.filter((e) => pushedSeqs.has(e.seq));
      const ids = new Set(stillQueued.map((e) => e.entityId));
      const behind = current.filter(
        (e) => e.entityType === this.entityType && !pushedSeqs.has(e.seq) && ids.has(e.entityId),
      );
      if (behind.length === 0) return current;
      const behindSeqs = new Set(behind.map((e) => e.seq));
      let list = current.filter((e) => !behindSeqs.has(e.seq));
      for (const e of behind) {
        const change: OutboxChange = {
          entityType: e.entityType,
          entityId: e.entityId,
          op: e.op,
          payload: e.payload,
          baseUpdatedAt: e.baseUpdatedAt,
        };
        list = coalesceOutbox(list, change, e.seq, this.now, new Set());
      }
      return list;
    });
  }

  private async pullAndApply(full: boolean): Promise<void> {
    const cursor = full ? null : this.cursorStorage.load();
    const result = await this.transport.pull(cursor);
    const tombstoned = [...result.tombstoned];
    if (cursor === null) {
      // An orphan is a clean song the service no longer lists; a song with anything unsent is never one.
      const keep = new Set(result.changed.map((record) => record.id));
      for (const record of await this.store.listDirty()) keep.add(record.id);
      for (const entry of await this.outbox.list()) keep.add(entry.entityId);
      for (const id of await this.store.listUnacknowledged()) keep.add(id);
      for (const song of await this.store.list()) {
        if (!keep.has(song.id)) tombstoned.push(song.id);
      }
    }
    const { skipped } = await this.store.applyServerSnapshot(result.changed, tombstoned);
    if (skipped === 0) this.cursorStorage.save(result.nextCursor);
  }
}
