// Keeps one kind of record in step between the account database and the service: local changes are written and
// queued first, pushed after a quiet period and settled by the service's verdict; pulls never overwrite a row that
// holds an unconfirmed change.

import { generateClientId } from '../storage/clientId';
import { DiskFullError, isDiskFullError, NEW_SONG_DISK_FULL, SONG_DISK_FULL } from '../storage/diskFull';
import type { OutboxStore } from '../storage/outboxStore';
import type { CursorStorage } from '../storage/openSyncAccount';
import type { EntityStore } from '../storage/songStore';
import type { OutboxEntry, Song } from '../storage/syncDatabase';
import { mergeLyrics } from './lyricsMerge';
import { MemoryFallbackOutbox } from './memoryOutbox';
import { coalesceOutbox, type OutboxChange } from './outbox';
import { noOutboxLock, type OutboxLock } from './outboxLock';

export interface PushResult {
  applied: { seq: number; entityId: string; record: Song | null }[];
  conflicts: { seq: number; serverRecord: Song; pushApplied: boolean }[];
  rejected: { seq: number; entityId: string; code: string; message: string }[];
  /** Entries the service failed on in a way that sending them again at once would not change. */
  held?: { seq: number; entityId: string; reason: string }[];
  /**
   * The failure that ended the push before the remaining entries were sent (no answer, a passing condition); the
   * verdicts before it still count.
   */
  interruptedBy?: unknown;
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
  /** Both edits were put together in the song, rather than one kept as a version. */
  merged?: boolean;
}

export interface RejectionNotice {
  entityId: string;
  code: string;
  message: string;
  op: OutboxEntry['op'];
}

export interface HeldNotice {
  entityId: string;
  title: string;
  reason: string;
}

export interface RetrySchedule {
  /** Wait after the first failed push without an answer; doubled after each further one. */
  firstMs: number;
  maxMs: number;
  /** Wait before an entry set aside is sent again for the first time; doubled up to `heldMaxMs`. */
  heldFirstMs: number;
  heldMaxMs: number;
  /** 0 to 1; spreads the waits of many windows and devices. */
  random: () => number;
}

export const defaultRetrySchedule: RetrySchedule = {
  firstMs: 1000,
  maxMs: 60_000,
  heldFirstMs: 60_000,
  heldMaxMs: 3_600_000,
  random: Math.random,
};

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
  /** Told once when an entry is first set aside. */
  onHeld?: (notice: HeldNotice) => void;
  /** Shared with the account's other windows, held only for outbox reads and writes; see outboxLock.ts. */
  lock?: OutboxLock;
  /** Shared with the account's other windows, held over a push or pull and its settling. */
  pushLock?: OutboxLock;
  retry?: Partial<RetrySchedule>;
}

/** The outbox as a settle changes it, written back in one go. */
class OutboxDraft {
  constructor(public entries: OutboxEntry[]) {}
  modify(change: (entries: OutboxEntry[]) => OutboxEntry[]): void {
    this.entries = change(this.entries);
  }
  remove(seq: number): void {
    this.entries = this.entries.filter((e) => e.seq !== seq);
  }
}

/** An entry set aside waits until its retry time, unless a local change made it due again. */
function waitsUntil(entry: OutboxEntry): number | null {
  return entry.retryAt ? Date.parse(entry.retryAt) : null;
}

function withoutRetryTime(entry: OutboxEntry): OutboxEntry {
  const { retryAt: _, ...rest } = entry;
  return rest;
}

/** What a push sent of an entry: a copy that differs was changed by another window meanwhile. */
function sameChange(a: OutboxEntry, b: OutboxEntry): boolean {
  if (a.op !== b.op) return false;
  // Every new content gets a new change id; entries queued before ids were kept are compared by content.
  if (a.changeId !== undefined || b.changeId !== undefined) return a.changeId === b.changeId;
  return JSON.stringify(a.payload) === JSON.stringify(b.payload);
}

const ignore = () => undefined;

/** Stores a local change; a full disk is noted, not thrown, so that the change is still queued and sent. */
type StoreLocally = (write: () => Promise<void>) => Promise<void>;

/** Answers whether the write went through; a full disk's refusal is answered, not thrown. */
async function unlessDiskFull(write: () => Promise<void>): Promise<boolean> {
  try {
    await write();
    return true;
  } catch (error) {
    if (!isDiskFullError(error)) throw error;
    return false;
  }
}

export class EntitySyncEngine {
  private readonly entityType: string;
  private readonly store: EntityStore;
  private readonly outbox: MemoryFallbackOutbox;
  private readonly transport: SyncTransport;
  private readonly cursorStorage: CursorStorage;
  private readonly debounceMs: number;
  private readonly now: () => number;
  private readonly lock: OutboxLock;
  private readonly pushLock: OutboxLock;
  private readonly retry: RetrySchedule;
  private readonly options: EntitySyncEngineOptions;

  private seqCounter: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pushingSeqs = new Set<number>();
  /** Tail of the outbox-write mutex. */
  private writes: Promise<unknown> = Promise.resolve();
  /** Tail of the flush chain: pushes, and pulls with their apply, one after another. */
  private flushes: Promise<unknown> = Promise.resolve();
  private stopped = false;
  private readonly refusedCreates = new Map<string, RejectionNotice>();
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** The next wait after a push or pull without an answer; null while the last push got its answers. */
  private backoffMs: number | null = null;
  /** The work the pending retry repeats after a failure; any answer of the service ends its wait. */
  private retryWork: (() => Promise<unknown>) | null = null;
  /** A pull that failed and has not run since; a push's retry must not take its place. */
  private owedPull: { full: boolean } | null = null;
  /** Records whose latest local change the full disk did not take. */
  private readonly unstored = new Set<string>();
  /** What the service took of records whose rows the full disk did not update; written when it can be. */
  private readonly takenRows = new Map<string, Song>();

  constructor(options: EntitySyncEngineOptions) {
    this.options = options;
    this.entityType = options.entityType;
    this.store = options.store;
    this.outbox = new MemoryFallbackOutbox(options.outbox);
    this.transport = options.transport;
    this.cursorStorage = options.cursorStorage;
    this.debounceMs = options.debounceMs ?? 1500;
    this.now = options.now ?? Date.now;
    this.lock = options.lock ?? noOutboxLock;
    this.pushLock = options.pushLock ?? noOutboxLock;
    this.retry = { ...defaultRetrySchedule, ...options.retry };
  }

  /**
   * A new song the disk did not take is not sent: its editor keeps it unsaved, and a second try would make a second
   * song. One it took is sent, from memory when the outbox is full: the song is here to follow.
   */
  create(record: Song): Promise<void> {
    return this.localChange(
      record.id,
      async (storeLocally) => {
        await storeLocally(() => this.store.put(record, 'local', { unacknowledged: true }));
        if (this.unstored.has(record.id)) return;
        await this.enqueue({ op: 'create', entityId: record.id, payload: record, baseUpdatedAt: null });
      },
      { newSong: true },
    );
  }

  /** `baseUpdatedAt`, when given, is the stored time the change was made on, if not the row's current one. */
  update(record: Song, baseUpdatedAt?: string): Promise<void> {
    return this.localChange(record.id, async (storeLocally) => {
      const tracked = await this.store.getTracked(record.id);
      const before = tracked?.record;
      // The row's text is the stored song's only while no change of this device waits in it.
      const stored =
        tracked && !tracked.dirty && (baseUpdatedAt ?? tracked.record.updatedAt) === tracked.record.updatedAt;
      await storeLocally(() => this.store.put(record, 'local'));
      await this.enqueue({
        op: 'update',
        entityId: record.id,
        payload: record,
        baseUpdatedAt: baseUpdatedAt ?? before?.updatedAt ?? null,
        ...(stored ? { baseLyrics: tracked.record.lyrics } : {}),
      });
    });
  }

  delete(id: string): Promise<void> {
    return this.localChange(id, async (storeLocally) => {
      const before = await this.store.get(id);
      await storeLocally(() => this.store.softDelete(id, 'local'));
      const cancelledCreate = await this.enqueue({
        op: 'delete',
        entityId: id,
        payload: null,
        baseUpdatedAt: before?.updatedAt ?? null,
      });
      // Nothing will ever be sent for a song that never left the device, so its row must not count as unsynced.
      if (cancelledCreate) {
        const row = await this.store.get(id);
        if (row) await unlessDiskFull(() => this.store.markSynced(id, row.updatedAt));
      }
    });
  }

  start(): Promise<void> {
    return this.reconcile({ full: true });
  }

  stop(): void {
    this.stopped = true;
    this.clearDebounce();
    this.clearRetry();
  }

  flushNow(): Promise<PushResult | null> {
    const run = this.inFlushChain(() => this.runFlush());
    run.then(
      () => this.afterPush(),
      () => this.afterFailure(() => this.flushNow()),
    );
    return run;
  }

  /** The refusal of this record's create by a push that settled since, once; for the caller awaiting the create. */
  takeRefusedCreate(entityId: string): RejectionNotice | undefined {
    const notice = this.refusedCreates.get(entityId);
    this.refusedCreates.delete(entityId);
    return notice;
  }

  /** The service answered a call: work waiting out a failure goes now. */
  retryNow(): void {
    if (this.retryWork === null) return;
    const work = this.retryWork;
    this.clearRetry();
    work().catch(ignore);
  }

  /** Whether the last push or pull got no answer and its retry is still to come. */
  isWaitingOnService(): boolean {
    return this.retryWork !== null && this.backoffMs !== null;
  }

  async reconcile({ full }: { full: boolean }): Promise<void> {
    try {
      await this.pull(full);
    } catch (error) {
      // What the service sent cannot be stored, but what waits here can still be sent.
      if (!isDiskFullError(error)) throw error;
      await this.flushNow();
      throw error;
    }
    await this.flushNow();
  }

  /**
   * Brings what changed on the service since the last pull into the store, without pushing; for records the
   * service made itself (an import, a restore), which the caller must find here before it goes on. A failed pull
   * is retried on the backoff schedule, as any other.
   */
  pullNow(): Promise<void> {
    return this.pull(false);
  }

  private async pull(full: boolean): Promise<void> {
    try {
      // In the flush chain, so a pull that started before a push was confirmed cannot revert it.
      await this.inFlushChain(() => this.pullAndApply(full));
      // An incremental pull does not pay a full one that is owed: only the full one sweeps.
      if (full || this.owedPull?.full !== true) this.owedPull = null;
    } catch (error) {
      const owed = { full: full || this.owedPull?.full === true };
      this.owedPull = owed;
      this.afterFailure(() => this.reconcile(owed));
      throw error;
    }
  }

  // Pushes and pulls of all windows go one at a time; local writes never wait for them (see lockedWrite).
  private inFlushChain<T>(work: () => Promise<T>): Promise<T> {
    const run = this.flushes.catch(ignore).then(() => this.pushLock.run(work));
    this.flushes = run.catch(ignore);
    return run;
  }

  /** An outbox read-modify-write: the cross-window lock is held only for it, never over a network call. */
  private lockedWrite<T>(work: () => Promise<T>): Promise<T> {
    return this.lock.run(() => this.serializeOutboxWrite(work));
  }

  private serializeOutboxWrite<T>(work: () => Promise<T>): Promise<T> {
    const run = this.writes.catch(ignore).then(work);
    this.writes = run.catch(ignore);
    return run;
  }

  /**
   * Writes a local change and queues it. When the disk is full the change is queued in memory and sent all the
   * same, and the caller is told that this device does not hold it.
   */
  private async localChange(
    id: string,
    body: (storeLocally: StoreLocally) => Promise<void>,
    { newSong = false } = {},
  ): Promise<void> {
    let refused: unknown = null;
    const storeLocally: StoreLocally = async (write) => {
      if (await unlessDiskFull(write)) {
        this.unstored.delete(id);
        this.takenRows.delete(id);
      } else {
        refused = new DiskFullError(newSong ? NEW_SONG_DISK_FULL : SONG_DISK_FULL);
        this.unstored.add(id);
      }
    };
    await this.lockedWrite(async () => {
      await body(storeLocally);
      if (this.outbox.holdsUnstored && !newSong) refused ??= new DiskFullError(SONG_DISK_FULL);
      else await this.writeTakenRows();
    });
    this.scheduleFlush();
    if (refused !== null) throw refused;
  }

  /** The service's copies of records the disk did not take, for as long as it takes them. */
  private async writeTakenRows(): Promise<void> {
    for (const [id, record] of this.takenRows) {
      if (!(await unlessDiskFull(() => this.store.put(record, 'sync')))) return;
      this.takenRows.delete(id);
      this.unstored.delete(id);
    }
  }

  private clearDebounce(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private clearRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.retryWork = null;
  }

  private jittered(ms: number): number {
    return Math.round(ms * (0.8 + 0.4 * this.retry.random()));
  }

  /** A push or pull without an answer is tried again on the backoff schedule. */
  private afterFailure(work: () => Promise<unknown>): void {
    if (this.stopped) return;
    // The retried reconcile pushes too, so it serves a failed push as well.
    const owed = this.owedPull;
    if (owed) work = () => this.reconcile(owed);
    const wait = Math.min(this.backoffMs ?? this.retry.firstMs, this.retry.maxMs);
    this.backoffMs = Math.min(wait * 2, this.retry.maxMs);
    this.scheduleRetry(this.jittered(wait), work);
    this.retryWork = work;
  }

  /** After a push that got its answers: entries set aside go again at the first of their retry times. */
  private afterPush(): void {
    if (this.stopped) return;
    this.backoffMs = null;
    void this.outbox
      .list()
      .then((entries) => {
        if (this.stopped || this.retryWork !== null) return;
        const times = entries.map(waitsUntil).filter((at): at is number => at !== null);
        if (times.length === 0) return;
        this.scheduleRetry(Math.max(0, Math.min(...times) - this.now()), () => this.flushNow());
      })
      .catch(ignore);
  }

  private scheduleRetry(ms: number, work: () => Promise<unknown>): void {
    this.clearRetry();
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.retryWork = null;
      work().catch(ignore);
    }, ms);
  }

  private scheduleFlush(): void {
    this.clearDebounce();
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
      const next = coalesceOutbox(entries, full, this.seqCounter, this.now, this.pushingSeqs).map((e) =>
        // New content may go through where the old failed: an entry set aside is due again.
        this.isRecord(e, change.entityId) && !this.pushingSeqs.has(e.seq) ? withoutRetryTime(e) : e,
      );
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
    const entries = await this.lockedWrite(async () => {
      const now = this.now();
      const list = (await this.outbox.list()).filter((entry) => (waitsUntil(entry) ?? 0) <= now);
      this.pushingSeqs = new Set(list.map((entry) => entry.seq));
      if (list.some((entry) => !entry.sent)) {
        await this.outbox.modify((stored) =>
          stored.map((e) => (this.pushingSeqs.has(e.seq) && !e.sent ? { ...e, sent: true as const } : e)),
        );
      }
      return list.map((entry) => (entry.sent ? entry : { ...entry, sent: true as const }));
    });
    if (entries.length === 0) {
      this.pushingSeqs = new Set();
      return null;
    }
    let result: PushResult;
    try {
      result = await this.transport.push(entries);
      const requeued = await this.lockedWrite(() => this.settlePush(entries, result));
      if (requeued) this.scheduleFlush();
    } finally {
      await this.lockedWrite(async () => {
        this.pushingSeqs = new Set();
        await this.foldQueuedBehind(entries);
      });
    }
    if (result.interruptedBy !== undefined) throw result.interruptedBy;
    return result;
  }

  /**
   * Entries of the record queued after the pushed one, and the pushed entry itself when another window merged a
   * change into it while it was sent: that newer content is still to be sent.
   */
  private followersOf(draft: OutboxDraft, entry: OutboxEntry): OutboxEntry[] {
    return draft.entries.filter(
      (e) => this.isRecord(e, entry.entityId) && (e.seq !== entry.seq || !sameChange(e, entry)),
    );
  }

  /** Takes a pushed entry out, unless it now holds a newer change; a create the service took goes on as an update. */
  private settled(draft: OutboxDraft, entry: OutboxEntry, followers: OutboxEntry[], created: boolean): void {
    const changed = followers.find((e) => e.seq === entry.seq);
    if (!changed) {
      draft.remove(entry.seq);
      return;
    }
    if (created && changed.op === 'create') {
      draft.modify((entries) =>
        entries.map((e) => (e.seq === entry.seq ? { ...e, op: 'update' as const } : e)),
      );
    }
  }

  /** Changes queued behind a pushed one go out on the service's copy that push left: its time and lyrics. */
  private rebase(draft: OutboxDraft, followers: OutboxEntry[], base: Song): void {
    const seqs = new Set(followers.map((e) => e.seq));
    draft.modify((entries) =>
      entries.map((e) =>
        seqs.has(e.seq) ? { ...e, baseUpdatedAt: base.updatedAt, baseLyrics: base.lyrics } : e,
      ),
    );
  }

  /** A settled entry goes back in its place, unsent and under a new change id: it is new content for the service. */
  private queueAgain(draft: OutboxDraft, entry: OutboxEntry, changes: Partial<OutboxEntry>): void {
    const { sent: _, ...unsent } = entry;
    const again: OutboxEntry = { ...unsent, ...changes, changeId: generateClientId('change') };
    draft.modify((entries) => [...entries, again].sort((x, y) => x.seq - y.seq));
  }

  /**
   * The service kept another device's copy over ours, both made on the same stored text: where they changed
   * different lines, the two go together and are sent as a change of the service's copy, and the row shows
   * them, so neither device's typing leaves its screen. Answers whether it merged.
   */
  private async mergeWithService(draft: OutboxDraft, entry: OutboxEntry, theirs: Song): Promise<boolean> {
    const ours = entry.payload;
    if (entry.op !== 'update' || entry.baseLyrics === undefined || ours === null || theirs.deletedAt !== null)
      return false;
    // Made on the service's copy already and still not taken: merging again would only repeat it.
    if (entry.baseUpdatedAt === theirs.updatedAt) return false;
    const lyrics = mergeLyrics(entry.baseLyrics, theirs.lyrics, ours.lyrics);
    if (lyrics === null) return false;
    const updatedAt = ours.updatedAt > theirs.updatedAt ? ours.updatedAt : theirs.updatedAt;
    const payload: Song = { ...ours, lyrics, updatedAt };
    this.queueAgain(draft, entry, { payload, baseUpdatedAt: theirs.updatedAt, baseLyrics: theirs.lyrics });
    // On a full disk the row keeps our text until the service's copy of the merge comes back.
    await unlessDiskFull(() => this.store.put(payload, 'local'));
    return true;
  }

  /** Answers whether something was queued again and wants another push. */
  private async settlePush(pushed: OutboxEntry[], result: PushResult): Promise<boolean> {
    const bySeq = new Map(pushed.map((entry) => [entry.seq, entry]));
    let requeued = false;
    // The outbox is read once and written once: under the outbox lock nothing else changes it meanwhile.
    const draft = new OutboxDraft(await this.outbox.list());

    // The common verdict, a change taken with nothing behind it, is written for all rows at once.
    const taken: { id: string; updatedAt: string; record: Song }[] = [];
    for (const verdict of result.applied) {
      const entry = bySeq.get(verdict.seq);
      if (!entry) continue;
      const followers = this.followersOf(draft, entry);
      this.settled(draft, entry, followers, entry.op === 'create');
      if (verdict.record && followers.length === 0) {
        // The row does not hold what was sent: the service's copy of it is what the row should be.
        if (this.unstored.has(entry.entityId)) this.takenRows.set(entry.entityId, verdict.record);
        else taken.push({ id: entry.entityId, updatedAt: verdict.record.updatedAt, record: verdict.record });
        continue;
      }
      if (verdict.record) await unlessDiskFull(() => this.store.acknowledge(entry.entityId));
      if (followers.length > 0) {
        if (verdict.record) this.rebase(draft, followers, verdict.record);
      } else {
        const row = await this.store.get(entry.entityId);
        if (row) await unlessDiskFull(() => this.store.markSynced(entry.entityId, row.updatedAt));
      }
    }

    if (!(await unlessDiskFull(() => this.store.markTakenMany(taken)))) {
      for (const { id, record } of taken) this.takenRows.set(id, record);
    }
    await this.writeTakenRows();

    for (const verdict of result.conflicts) {
      const entry = bySeq.get(verdict.seq);
      if (!entry) continue;
      const followers = this.followersOf(draft, entry);
      this.settled(draft, entry, followers, false);
      await unlessDiskFull(() => this.store.acknowledge(entry.entityId));
      const notice = { entityId: entry.entityId, serverRecord: verdict.serverRecord };
      if (followers.length > 0) {
        if (verdict.pushApplied) {
          this.rebase(draft, followers, verdict.serverRecord);
          this.options.onConflict?.(notice);
        }
      } else if (!verdict.pushApplied && (await this.mergeWithService(draft, entry, verdict.serverRecord))) {
        requeued = true;
        this.options.onConflict?.({ ...notice, merged: true });
      } else if (
        verdict.pushApplied ||
        entry.op !== 'update' ||
        entry.payload === null ||
        // Sent already as the later edit and still not taken: the service's copy stands.
        entry.payload.updatedAt === verdict.serverRecord.updatedAt
      ) {
        const record = verdict.serverRecord;
        if (!(await unlessDiskFull(() => this.store.put(record, 'sync'))))
          this.takenRows.set(entry.entityId, record);
        await unlessDiskFull(() => this.store.markSynced(entry.entityId, record.updatedAt));
        this.options.onConflict?.(notice);
      } else {
        // The service kept its copy and holds ours as a version, yet the user is looking at ours: it goes again
        // as the later edit, so it becomes the song and the other copy goes to the history. The row keeps its
        // text meanwhile, so the screen never shows the other device's text over the user's own.
        this.queueAgain(draft, entry, {
          payload: { ...entry.payload, updatedAt: verdict.serverRecord.updatedAt },
        });
        requeued = true;
      }
    }

    for (const verdict of result.rejected) {
      const entry = bySeq.get(verdict.seq);
      if (!entry) continue;
      const followers = this.followersOf(draft, entry);
      const notice = { entityId: entry.entityId, code: verdict.code, message: verdict.message, op: entry.op };
      const unacknowledged = await this.store.isUnacknowledged(entry.entityId);
      if (entry.op === 'update' && verdict.code === 'NOT_FOUND' && unacknowledged) {
        // The service never took the song (its create was refused earlier): send it as a new song again. The
        // entry stays in the outbox, so changes queued behind it fold into the create.
        // A new id: the service answers an id it has seen as it did then.
        const create: OutboxEntry = {
          ...entry,
          op: 'create',
          baseUpdatedAt: null,
          changeId: generateClientId('change'),
        };
        draft.modify((entries) => entries.map((e) => (e.seq === entry.seq ? create : e)));
        requeued = true;
        continue;
      }
      if (entry.op === 'create') {
        // The song may exist nowhere but here: drop what was queued, keep the row dirty so no pull replaces it.
        const drop = new Set([entry.seq, ...followers.map((e) => e.seq)]);
        draft.modify((entries) => entries.filter((e) => !drop.has(e.seq)));
        this.refusedCreates.set(entry.entityId, notice);
      } else {
        this.settled(draft, entry, followers, false);
        // A song the service never took exists only here: its row stays unsynced.
        if (followers.length === 0 && !unacknowledged) {
          const row = await this.store.get(entry.entityId);
          const at = entry.baseUpdatedAt ?? row?.updatedAt;
          if (row && at) await unlessDiskFull(() => this.store.markSynced(entry.entityId, at));
        }
      }
      this.options.onRejected?.(notice);
    }

    for (const verdict of result.held ?? []) {
      const entry = bySeq.get(verdict.seq);
      if (entry) await this.setAside(draft, entry, verdict.reason);
    }
    await this.outbox.replaceAll(draft.entries);
    return requeued;
  }

  /** Keeps an entry the service failed on, with its reason, and sends it again later, up to once an hour. */
  private async setAside(draft: OutboxDraft, entry: OutboxEntry, reason: string): Promise<void> {
    let firstTime = false;
    draft.modify((entries) =>
      entries.map((e) => {
        if (e.seq !== entry.seq) return e;
        firstTime = e.heldReason === undefined;
        const attempts = e.attempts + 1;
        const wait = Math.min(this.retry.heldFirstMs * 2 ** (attempts - 1), this.retry.heldMaxMs);
        // Refused as it is, so the service holds nothing of it: later changes may merge into it again.
        const { sent: _, ...refused } = e;
        const held = { ...refused, attempts, heldReason: reason };
        // Changed by another window while it was sent: the new content goes with the next push.
        if (!sameChange(e, entry)) return held;
        return { ...held, retryAt: new Date(this.now() + this.jittered(wait)).toISOString() };
      }),
    );
    if (!firstTime) return;
    const title = entry.payload?.title ?? (await this.store.get(entry.entityId))?.title ?? entry.entityId;
    this.options.onHeld?.({ entityId: entry.entityId, title, reason });
  }

  /**
   * Changes queued behind a push that did not settle merge into the still-queued pushed entry, unless that entry may
   * have reached the service (it stays as sent and they go out after it).
   */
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
      // A change made during the push makes an entry set aside by it due again.
      const changedIds = new Set(behind.map((e) => e.entityId));
      return list.map((e) => (changedIds.has(e.entityId) && pushedSeqs.has(e.seq) ? withoutRetryTime(e) : e));
    });
  }

  private async pullAndApply(full: boolean): Promise<void> {
    const cursor = full ? null : this.cursorStorage.load();
    const result = await this.transport.pull(cursor);
    const orphans: string[] = [];
    if (cursor === null) {
      // An orphan is a clean song the service no longer lists; a song with anything unsent is never one.
      // A song written here while these reads run is dirty by the time the snapshot is applied, which leaves it.
      const keep = new Set(result.changed.map((record) => record.id));
      for (const id of result.tombstoned) keep.add(id);
      for (const record of await this.store.listDirty()) keep.add(record.id);
      for (const entry of await this.outbox.list()) keep.add(entry.entityId);
      for (const id of await this.store.listUnacknowledged()) keep.add(id);
      for (const song of await this.store.list()) {
        if (!keep.has(song.id)) orphans.push(song.id);
      }
    }
    const { skipped } = await this.store.applyServerSnapshot(result.changed, result.tombstoned, orphans);
    if (skipped === 0) this.cursorStorage.save(result.nextCursor);
  }
}
