import Dexie from 'dexie';
import { describe, expect, test, vi } from 'vitest';

import { NEW_SONG_DISK_FULL, SONG_DISK_FULL } from '../storage/diskFull';

import { createOutboxStore } from '../storage/outboxStore';
import { createSongStore } from '../storage/songStore';
import { hasUnsyncedChanges, SyncDatabase, type OutboxEntry, type Song } from '../storage/syncDatabase';
import { freshIndexedDb, fullDisk, type DiskFullForm } from '../storage/testing';
import {
  EntitySyncEngine,
  type EntitySyncEngineOptions,
  type PullResult,
  type PushResult,
  type SyncTransport,
} from './engine';
import { MemoryLockManager } from './memoryLocks';
import { createOutboxLock, createPushLock } from './outboxLock';

function song(id: string, over: Partial<Song> = {}): Song {
  return {
    id,
    title: id,
    lyrics: '',
    createdAt: '2026-11-01T00:00:00.000Z',
    updatedAt: '2026-11-01T00:00:00.000Z',
    deletedAt: null,
    ...over,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const applyAll = (entries: OutboxEntry[], updatedAt = '2026-12-01T00:00:01.000Z'): PushResult => ({
  applied: entries.map((e) => ({
    seq: e.seq,
    entityId: e.entityId,
    record: e.payload ? { ...e.payload, updatedAt } : null,
  })),
  conflicts: [],
  rejected: [],
});

/** A transport whose answers each test scripts; it records every call. */
function scriptedTransport() {
  const pushes: OutboxEntry[][] = [];
  const pulls: (string | null)[] = [];
  let onPush: (entries: OutboxEntry[]) => Promise<PushResult> = async (entries) => applyAll(entries);
  let onPull: (cursor: string | null) => Promise<PullResult> = async () => ({
    changed: [],
    tombstoned: [],
    nextCursor: 'v1.1',
  });
  const transport: SyncTransport = {
    push: (entries) => {
      pushes.push(structuredClone(entries));
      return onPush(entries);
    },
    pull: (cursor) => {
      pulls.push(cursor);
      return onPull(cursor);
    },
  };
  return {
    transport,
    pushes,
    pulls,
    setPush: (fn: typeof onPush) => (onPush = fn),
    setPull: (fn: typeof onPull) => (onPull = fn),
  };
}

type SetupOptions = { debounceMs?: number; db?: SyncDatabase } & Pick<
  EntitySyncEngineOptions,
  'now' | 'retry' | 'lock' | 'pushLock'
>;

function setup(options: SetupOptions = {}) {
  const db = options.db ?? new SyncDatabase('versari-sync:acc', freshIndexedDb());
  const store = createSongStore(db);
  const outbox = createOutboxStore(db);
  const script = scriptedTransport();
  let cursor: string | null = null;
  const onConflict = vi.fn();
  const onRejected = vi.fn();
  const onSyncError = vi.fn();
  const onHeld = vi.fn();
  const engine = new EntitySyncEngine({
    ...(options.now ? { now: options.now } : {}),
    ...(options.retry ? { retry: options.retry } : {}),
    ...(options.lock ? { lock: options.lock } : {}),
    ...(options.pushLock ? { pushLock: options.pushLock } : {}),
    onHeld,
    entityType: 'song',
    store,
    outbox,
    transport: script.transport,
    cursorStorage: { load: () => cursor, save: (text) => void (cursor = text) },
    debounceMs: options.debounceMs ?? 60_000,
    onConflict,
    onRejected,
    onSyncError,
  });
  return {
    db,
    store,
    outbox,
    engine,
    ...script,
    onConflict,
    onRejected,
    onSyncError,
    onHeld,
    cursor: () => cursor,
  };
}

/** Two windows of one account: one database, the browser's cross-window locks. */
function twoWindows() {
  const db = new SyncDatabase('versari-sync:acc', freshIndexedDb());
  const locks = new MemoryLockManager();
  const windowOptions = () => ({
    db,
    lock: createOutboxLock('acc', locks),
    pushLock: createPushLock('acc', locks),
  });
  return { first: setup(windowOptions()), second: setup(windowOptions()) };
}

describe('local changes and pushes', () => {
  test('two quick updates reach the service as one push: second payload, first base', async () => {
    const t = setup({ debounceMs: 30 });
    await t.store.put(song('a', { updatedAt: 'S1' }), 'sync');
    const pushed = deferred<void>();
    t.setPush(async (entries) => {
      pushed.resolve();
      return applyAll(entries);
    });
    await t.engine.update(song('a', { lyrics: 'one', updatedAt: 'L1' }));
    await t.engine.update(song('a', { lyrics: 'two', updatedAt: 'L2' }));
    await pushed.promise;
    await t.engine.flushNow();
    expect(t.pushes).toHaveLength(1);
    expect(t.pushes[0]).toMatchObject([{ op: 'update', baseUpdatedAt: 'S1', payload: { lyrics: 'two' } }]);
    t.engine.stop();
  });

  test('an update made while its create is pushed goes out on the service time of the create', async () => {
    const t = setup();
    const gate = deferred<void>();
    t.setPush(async (entries) => {
      await gate.promise;
      return applyAll(entries, 'SERVICE-T');
    });
    await t.engine.create(song('a', { lyrics: 'v1' }));
    const first = t.engine.flushNow();
    await vi.waitFor(() => expect(t.pushes).toHaveLength(1));
    await t.engine.update(song('a', { lyrics: 'v2', updatedAt: 'L2' }));
    gate.resolve();
    await first;
    t.setPush(async (entries) => applyAll(entries));
    await t.engine.flushNow();
    expect(t.pushes[1]).toMatchObject([
      { op: 'update', baseUpdatedAt: 'SERVICE-T', payload: { lyrics: 'v2' } },
    ]);
    expect(await t.outbox.list()).toEqual([]);
    t.engine.stop();
  });

  test('a push without an answer keeps what it sent; the change queued behind it goes out after it', async () => {
    const t = setup();
    await t.store.put(song('a', { updatedAt: 'S1' }), 'sync');
    await t.engine.update(song('a', { lyrics: 'pushed' }));
    const gate = deferred<void>();
    t.setPush(async () => {
      await gate.promise;
      throw new TypeError('Load failed');
    });
    const failing = t.engine.flushNow();
    await vi.waitFor(() => expect(t.pushes).toHaveLength(1));
    await t.engine.update(song('a', { lyrics: 'newer' }));
    gate.resolve();
    await expect(failing).rejects.toThrow('Load failed');
    // The service may have applied the first: merging the newer text into it would send that text as a stale edit.
    const pushedSeq = t.pushes[0]![0]!.seq;
    expect(await t.outbox.list()).toMatchObject([
      { seq: pushedSeq, baseUpdatedAt: 'S1', payload: { lyrics: 'pushed' }, sent: true },
      { baseUpdatedAt: 'S1', payload: { lyrics: 'newer' } },
    ]);
    // Still so when another window queues the change (it cannot see this window's pushing set).
    await t.engine.update(song('a', { lyrics: 'newest' }));
    expect((await t.outbox.list()).map((e) => e.payload?.lyrics)).toEqual(['pushed', 'newest']);
    t.setPush(async (entries) => applyAll(entries));
    await t.engine.flushNow();
    expect(await t.outbox.list()).toEqual([]);
    expect(await t.db.songs.get('a')).toMatchObject({ lyrics: 'newest', _dirty: 0 });
    t.engine.stop();
  });

  test('flushNow with an empty outbox answers null without calling the service', async () => {
    const t = setup();
    expect(await t.engine.flushNow()).toBeNull();
    expect(t.pushes).toEqual([]);
  });

  test('a delete without a local row is still queued and pushed', async () => {
    const t = setup();
    await t.engine.delete('ghost');
    await t.engine.flushNow();
    expect(t.pushes[0]).toMatchObject([{ op: 'delete', entityId: 'ghost', baseUpdatedAt: null }]);
    t.engine.stop();
  });

  test('an offline create cancelled by a delete leaves nothing unsynced', async () => {
    const t = setup();
    await t.engine.create(song('a'));
    await t.engine.delete('a');
    expect(await t.outbox.list()).toEqual([]);
    expect(await hasUnsyncedChanges(t.db)).toBe(false);
    expect((await t.store.get('a'))?.deletedAt).not.toBeNull();
    t.engine.stop();
  });

  test('numbers continue above entries another window stored meanwhile', async () => {
    const t = setup();
    await t.engine.create(song('a'));
    const mine = (await t.outbox.list())[0]!;
    await t.outbox.replaceAll([mine, { ...mine, seq: 40, entityId: 'b', payload: song('b') }]);
    await t.engine.create(song('c'));
    expect((await t.outbox.list()).map((e) => e.seq)).toEqual([mine.seq, 40, 41]);
    t.engine.stop();
  });
});

describe('settling a push', () => {
  type Verdict = (entries: OutboxEntry[]) => PushResult;
  const server = song('a', { lyrics: 'server', updatedAt: 'SERVER-T' });
  const none = { applied: [], conflicts: [], rejected: [] };
  const cases: {
    name: string;
    op: 'create' | 'update' | 'delete';
    follower: boolean;
    verdict: Verdict;
    row: Partial<{ lyrics: string; updatedAt: string; _dirty: 0 | 1 }> | undefined;
    queued: number;
    /** The follower's base after settling. */
    base?: string;
    conflicts: number;
    rejections: number;
  }[] = [
    {
      name: 'applied update, no follower: row synced at the service time, local text kept',
      op: 'update',
      follower: false,
      verdict: (e) => applyAll(e, 'APPLIED-T'),
      row: { lyrics: 'local', updatedAt: 'APPLIED-T', _dirty: 0 },
      queued: 0,
      conflicts: 0,
      rejections: 0,
    },
    {
      name: 'applied update with a follower: follower rebased, row stays dirty',
      op: 'update',
      follower: true,
      verdict: (e) => applyAll(e, 'APPLIED-T'),
      row: { _dirty: 1 },
      queued: 1,
      base: 'APPLIED-T',
      conflicts: 0,
      rejections: 0,
    },
    {
      name: 'applied delete: the soft-deleted row becomes clean',
      op: 'delete',
      follower: false,
      verdict: (e) => applyAll(e),
      row: { _dirty: 0 },
      queued: 0,
      conflicts: 0,
      rejections: 0,
    },
    {
      name: 'conflict, not applied, no follower: the local text stays and goes again as the later edit',
      op: 'update',
      follower: false,
      verdict: (e) => ({
        ...none,
        conflicts: [{ seq: e[0]!.seq, serverRecord: server, pushApplied: false }],
      }),
      row: { lyrics: 'local', _dirty: 1 },
      queued: 1,
      base: 'BASE-T',
      conflicts: 0,
      rejections: 0,
    },
    {
      name: 'conflict, applied, with a follower: follower rebased and told',
      op: 'update',
      follower: true,
      verdict: (e) => ({ ...none, conflicts: [{ seq: e[0]!.seq, serverRecord: server, pushApplied: true }] }),
      row: { _dirty: 1 },
      queued: 1,
      base: 'SERVER-T',
      conflicts: 1,
      rejections: 0,
    },
    {
      name: 'conflict, not applied, with a follower: nothing more',
      op: 'update',
      follower: true,
      verdict: (e) => ({
        ...none,
        conflicts: [{ seq: e[0]!.seq, serverRecord: server, pushApplied: false }],
      }),
      row: { _dirty: 1 },
      queued: 1,
      base: 'BASE-T',
      conflicts: 0,
      rejections: 0,
    },
    {
      name: 'rejected update, no follower: local text kept and counted clean at its base',
      op: 'update',
      follower: false,
      verdict: (e) => ({
        ...none,
        rejected: [{ seq: e[0]!.seq, entityId: 'a', code: 'BAD_REQUEST', message: 'no' }],
      }),
      row: { lyrics: 'local', updatedAt: 'BASE-T', _dirty: 0 },
      queued: 0,
      conflicts: 0,
      rejections: 1,
    },
    {
      name: 'rejected create: entries dropped, the row kept dirty',
      op: 'create',
      follower: true,
      verdict: (e) => ({
        ...none,
        rejected: [{ seq: e[0]!.seq, entityId: 'a', code: 'BAD_REQUEST', message: 'no' }],
      }),
      row: { lyrics: 'follower', _dirty: 1 },
      queued: 0,
      conflicts: 0,
      rejections: 1,
    },
  ];

  test.each(cases)('$name', async ({ op, follower, verdict, row, queued, base, conflicts, rejections }) => {
    const t = setup();
    if (op === 'create') await t.engine.create(song('a', { lyrics: 'local' }));
    else {
      await t.store.put(song('a', { updatedAt: 'BASE-T' }), 'sync');
      if (op === 'update') await t.engine.update(song('a', { lyrics: 'local', updatedAt: 'LOCAL-T' }));
      else await t.engine.delete('a');
    }
    const gate = deferred<void>();
    t.setPush(async (entries) => {
      await gate.promise;
      return verdict(entries);
    });
    const flush = t.engine.flushNow();
    await vi.waitFor(() => expect(t.pushes).toHaveLength(1));
    if (follower) await t.engine.update(song('a', { lyrics: 'follower', updatedAt: 'LOCAL-2' }));
    gate.resolve();
    await flush;

    const left = await t.outbox.list();
    expect(left).toHaveLength(queued);
    if (base !== undefined) expect(left[0]!.baseUpdatedAt).toBe(base);
    if (row) expect(await t.db.songs.get('a')).toMatchObject(row);
    expect(t.onConflict).toHaveBeenCalledTimes(conflicts);
    expect(t.onRejected).toHaveBeenCalledTimes(rejections);
    t.engine.stop();
  });

  test('a text the service kept its copy over goes again once as the later edit, then the service copy stands', async () => {
    const t = setup();
    await t.store.put(song('a', { updatedAt: 'BASE-T' }), 'sync');
    await t.engine.update(song('a', { lyrics: 'local', updatedAt: 'LOCAL-T' }));
    const keptOver = (e: OutboxEntry[]) => ({
      ...none,
      conflicts: [{ seq: e[0]!.seq, serverRecord: server, pushApplied: false }],
    });
    t.setPush(async (entries) => keptOver(entries));
    await t.engine.flushNow();
    const again = await t.outbox.list();
    expect(again).toMatchObject([
      { op: 'update', baseUpdatedAt: 'BASE-T', payload: { lyrics: 'local', updatedAt: 'SERVER-T' } },
    ]);
    expect(again[0]!.sent).toBeUndefined();

    await t.engine.flushNow();
    expect(t.pushes[1]![0]!.changeId).not.toBe(t.pushes[0]![0]!.changeId);
    expect(await t.outbox.list()).toEqual([]);
    expect(await t.db.songs.get('a')).toMatchObject({ lyrics: 'server', _dirty: 0 });
    expect(t.onConflict).toHaveBeenCalledTimes(1);
    t.engine.stop();
  });
});

describe('two windows of one account', () => {
  test("a save in one window does not wait for the other window's push, and is not lost by its answer", async () => {
    const { first, second } = twoWindows();
    await first.store.put(song('a', { updatedAt: 'S1' }), 'sync');
    await first.engine.update(song('a', { lyrics: 'first', updatedAt: 'L1' }));
    const gate = deferred<void>();
    first.setPush(async (entries) => {
      await gate.promise;
      return applyAll(entries, 'S2');
    });
    const push = first.engine.flushNow();
    await vi.waitFor(() => expect(first.pushes).toHaveLength(1));
    // The push hangs; the other window's save is written all the same.
    await second.engine.update(song('a', { lyrics: 'second', updatedAt: 'L2' }));
    expect(await second.db.songs.get('a')).toMatchObject({ lyrics: 'second', _dirty: 1 });
    gate.resolve();
    await push;
    expect(await first.outbox.list()).toMatchObject([
      { op: 'update', baseUpdatedAt: 'S2', payload: { lyrics: 'second' } },
    ]);
    expect(await first.db.songs.get('a')).toMatchObject({ lyrics: 'second', _dirty: 1 });
    first.engine.stop();
    second.engine.stop();
  });

  test('a change merged into a create another window is sending goes on as an update on the service time', async () => {
    const { first, second } = twoWindows();
    await first.engine.create(song('a', { lyrics: 'v1' }));
    const gate = deferred<void>();
    first.setPush(async (entries) => {
      await gate.promise;
      return applyAll(entries, 'S1');
    });
    const push = first.engine.flushNow();
    await vi.waitFor(() => expect(first.pushes).toHaveLength(1));
    await second.engine.update(song('a', { lyrics: 'v2', updatedAt: 'L2' }));
    gate.resolve();
    await push;
    expect(await first.outbox.list()).toMatchObject([
      { op: 'update', baseUpdatedAt: 'S1', payload: { lyrics: 'v2' } },
    ]);
    first.engine.stop();
    second.engine.stop();
  });

  test('one window pushes at a time: the second waits and does not send the same entries again', async () => {
    const { first, second } = twoWindows();
    await first.engine.create(song('a'));
    const gate = deferred<void>();
    first.setPush(async (entries) => {
      await gate.promise;
      return applyAll(entries);
    });
    const firstPush = first.engine.flushNow();
    await vi.waitFor(() => expect(first.pushes).toHaveLength(1));
    const secondPush = second.engine.flushNow();
    gate.resolve();
    await Promise.all([firstPush, secondPush]);
    expect(second.pushes).toEqual([]);
    first.engine.stop();
    second.engine.stop();
  });
});

describe('failures', () => {
  const none = { applied: [], conflicts: [], rejected: [] };

  test('an entry the service fails on is set aside; the rest goes on; it is told once and sent again later', async () => {
    let clock = Date.parse('2026-12-01T10:00:00.000Z');
    const t = setup({ now: () => clock, retry: { random: () => 0.5 } });
    await t.engine.create(song('big', { title: 'Big One' }));
    await t.engine.create(song('small'));
    const setAside = (entries: OutboxEntry[]): PushResult => {
      const big = entries.filter((e) => e.entityId === 'big');
      return {
        ...applyAll(entries.filter((e) => e.entityId !== 'big')),
        held: big.map((e) => ({ seq: e.seq, entityId: 'big', reason: 'too large for the service' })),
      };
    };
    t.setPush(async (entries) => setAside(entries));
    await t.engine.flushNow();
    expect(t.pushes[0]!.map((e) => e.entityId)).toEqual(['big', 'small']);
    expect(await t.outbox.list()).toMatchObject([
      {
        entityId: 'big',
        heldReason: 'too large for the service',
        attempts: 1,
        retryAt: '2026-12-01T10:01:00.000Z',
      },
    ]);
    expect((await t.store.get('small'))?.updatedAt).toBe('2026-12-01T00:00:01.000Z');
    expect(t.onHeld).toHaveBeenCalledWith({
      entityId: 'big',
      title: 'Big One',
      reason: 'too large for the service',
    });

    // Before its time it is not sent; after it, it is, and a second failure waits twice as long, untold.
    expect(await t.engine.flushNow()).toBeNull();
    clock += 60_000;
    await t.engine.flushNow();
    expect(t.pushes).toHaveLength(2);
    expect((await t.outbox.list())[0]).toMatchObject({ attempts: 2, retryAt: '2026-12-01T10:03:00.000Z' });
    expect(t.onHeld).toHaveBeenCalledTimes(1);

    // A local change makes it due at once.
    await t.engine.update(song('big', { title: 'Big One', lyrics: 'shorter' }));
    t.setPush(async (entries) => applyAll(entries));
    await t.engine.flushNow();
    expect(t.pushes[2]).toMatchObject([{ entityId: 'big', payload: { lyrics: 'shorter' } }]);
    expect(await t.outbox.list()).toEqual([]);
    t.engine.stop();
  });

  test('the waits of entries set aside end at an hour', async () => {
    let clock = 0;
    const t = setup({ now: () => clock, retry: { random: () => 0.5 } });
    await t.engine.create(song('big'));
    t.setPush(async (entries) => ({
      ...none,
      held: entries.map((e) => ({ seq: e.seq, entityId: e.entityId, reason: 'r' })),
    }));
    const waits: number[] = [];
    for (let i = 0; i < 8; i += 1) {
      await t.engine.flushNow();
      const at = Date.parse((await t.outbox.list())[0]!.retryAt!);
      waits.push((at - clock) / 60_000);
      clock = at;
    }
    expect(waits).toEqual([1, 2, 4, 8, 16, 32, 60, 60]);
    t.engine.stop();
  });

  test('a push that ends without an answer keeps what the service took and retries on a doubling wait', async () => {
    const t = setup({ retry: { firstMs: 10, maxMs: 40, random: () => 0.5 } });
    await t.engine.create(song('a'));
    await t.engine.create(song('b'));
    const offline = new TypeError('Failed to fetch');
    t.setPush(async (entries) => ({ ...applyAll(entries.slice(0, 1)), interruptedBy: offline }));
    const waits: number[] = [];
    const realSetTimeout = globalThis.setTimeout;
    const spy = vi.spyOn(globalThis, 'setTimeout').mockImplementation(((fn: () => void, ms?: number) => {
      if (ms !== undefined && ms >= 10 && ms <= 40) waits.push(ms);
      return realSetTimeout(fn, ms);
    }) as typeof setTimeout);
    try {
      await expect(t.engine.flushNow()).rejects.toBe(offline);
      // "a" was taken and is not sent again: only "b" is left and retried.
      expect((await t.outbox.list()).map((e) => e.entityId)).toEqual(['b']);
      t.setPush(async () => {
        throw offline;
      });
      await vi.waitFor(() => expect(t.pushes.length).toBeGreaterThanOrEqual(5));
      expect(t.pushes.slice(1).every((push) => push.map((e) => e.entityId).join() === 'b')).toBe(true);
      expect(waits.slice(0, 4)).toEqual([10, 20, 40, 40]);
      t.setPush(async (entries) => applyAll(entries));
      await vi.waitFor(async () => expect(await t.outbox.list()).toEqual([]));
    } finally {
      spy.mockRestore();
      t.engine.stop();
    }
  });

  test('a push waiting out a failure goes at once when the service answers another call', async () => {
    const t = setup({ retry: { firstMs: 60_000, random: () => 0.5 } });
    await t.engine.create(song('a'));
    t.setPush(async () => {
      throw new TypeError('Failed to fetch');
    });
    await expect(t.engine.flushNow()).rejects.toThrow('Failed to fetch');
    t.setPush(async (entries) => applyAll(entries));
    t.engine.retryNow();
    await vi.waitFor(async () => expect(await t.outbox.list()).toEqual([]));
    expect(t.pushes).toHaveLength(2);
    t.engine.stop();
  });
});

describe('pulls', () => {
  test('a full pull tombstones clean unlisted songs, keeps dirty ones, and saves the cursor', async () => {
    const t = setup();
    await t.store.put(song('gone'), 'sync');
    await t.store.put(song('mine'), 'local');
    t.setPull(async () => ({ changed: [song('new')], tombstoned: [], nextCursor: 'v1.9' }));
    await t.engine.reconcile({ full: true });
    expect((await t.store.get('gone'))?.deletedAt).not.toBeNull();
    expect((await t.store.get('mine'))?.deletedAt).toBeNull();
    expect(t.pulls).toEqual([null]);
    t.engine.stop();
  });

  test('a full pull never sweeps a clean song that is queued or that the service never took', async () => {
    const t = setup();
    // Another window may mark a row clean while this one still has its change queued.
    await t.store.put(song('queued'), 'sync');
    await t.db.outbox.put({
      seq: 1,
      entityType: 'song',
      entityId: 'queued',
      op: 'update',
      payload: song('queued'),
      baseUpdatedAt: null,
      attempts: 0,
      createdAt: '2026-11-01T00:00:00.000Z',
    });
    await t.store.put(song('never-taken'), 'local', { unacknowledged: true });
    await t.store.markSynced('never-taken', '2026-11-01T00:00:00.000Z');
    t.setPush(async () => new Promise<PushResult>(() => {}));
    t.setPull(async () => ({ changed: [], tombstoned: [], nextCursor: 'v1.9' }));
    void t.engine.reconcile({ full: true }).catch(() => {});
    await vi.waitFor(() => expect(t.pushes).toHaveLength(1));
    expect((await t.store.get('queued'))?.deletedAt).toBeNull();
    expect((await t.store.get('never-taken'))?.deletedAt).toBeNull();
    t.engine.stop();
  });

  test('a song written while a full pull looks for orphans is kept, and the cursor is still saved', async () => {
    const t = setup();
    // The write lands between the pull's reads of what is unsent and of all songs, as a save in the window can.
    const list = t.store.list.bind(t.store);
    t.store.list = async () => {
      await t.store.put(song('late', { lyrics: 'just typed' }), 'local');
      return list();
    };
    await t.engine.reconcile({ full: true });
    expect(await t.store.get('late')).toMatchObject({ lyrics: 'just typed', deletedAt: null });
    expect(t.cursor()).toBe('v1.1');
    t.engine.stop();
  });

  test('a pull that skips a dirty record keeps the old cursor for next time', async () => {
    const t = setup();
    t.setPull(async () => ({ changed: [], tombstoned: [], nextCursor: 'v1.3' }));
    await t.engine.reconcile({ full: false });
    expect(t.cursor()).toBe('v1.3');
    await t.store.put(song('a', { lyrics: 'local' }), 'local');
    t.setPull(async () => ({
      changed: [song('a', { lyrics: 'remote' })],
      tombstoned: [],
      nextCursor: 'v1.5',
    }));
    t.setPush(async () => ({ applied: [], conflicts: [], rejected: [] }));
    await t.engine.reconcile({ full: false });
    expect(t.pulls).toEqual([null, 'v1.3']);
    expect(t.cursor()).toBe('v1.3');
    expect((await t.store.get('a'))?.lyrics).toBe('local');
  });

  test('a pull asked for during a push waits for it, so it cannot revert what the push confirmed', async () => {
    const t = setup();
    let serverCopy = song('a', { lyrics: 'old', updatedAt: 'S1' });
    await t.store.put(serverCopy, 'sync');
    await t.engine.update(song('a', { lyrics: 'new', updatedAt: 'L1' }));
    const gate = deferred<void>();
    t.setPush(async (entries) => {
      await gate.promise;
      serverCopy = { ...entries[0]!.payload!, updatedAt: 'S2' };
      return applyAll(entries, 'S2');
    });
    t.setPull(async () => ({ changed: [serverCopy], tombstoned: [], nextCursor: 'v1.2' }));
    const push = t.engine.flushNow();
    await vi.waitFor(() => expect(t.pushes).toHaveLength(1));
    const pull = t.engine.reconcile({ full: true });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(t.pulls).toEqual([]);
    gate.resolve();
    await Promise.all([push, pull]);
    expect(await t.db.songs.get('a')).toMatchObject({ lyrics: 'new', updatedAt: 'S2', _dirty: 0 });
    t.engine.stop();
  });

  test('a failed pull is tried again when a failing push comes after it, and a pull that runs pays it', async () => {
    // The first wait outlasts the push's failure, so that failure's retry is the one the pull's could give way to.
    const t = setup({ retry: { firstMs: 200, maxMs: 200, random: () => 0.5 } });
    await t.engine.create(song('a'));
    const offline = new TypeError('Failed to fetch');
    t.setPull(async () => {
      throw offline;
    });
    t.setPush(async () => {
      throw offline;
    });
    await expect(t.engine.reconcile({ full: true })).rejects.toBe(offline);
    await expect(t.engine.flushNow()).rejects.toBe(offline);
    const pullsBefore = t.pulls.length;
    await vi.waitFor(() => expect(t.pulls.length).toBeGreaterThan(pullsBefore + 1), { timeout: 30_000 });
    // A full pull is owed: the retries ask for everything, not for changes since a cursor.
    expect(t.pulls.every((cursor) => cursor === null)).toBe(true);
    t.setPull(async () => ({ changed: [], tombstoned: [], nextCursor: 'v1.1' }));
    t.setPush(async (entries) => applyAll(entries));
    await vi.waitFor(async () => expect(await t.outbox.list()).toEqual([]), { timeout: 30_000 });
    expect(t.cursor()).toBe('v1.1');
    t.engine.stop();
  });

  test('a failed pull changes nothing and does not push', async () => {
    const t = setup();
    await t.engine.create(song('a'));
    t.setPull(async () => {
      throw new TypeError('Load failed');
    });
    await expect(t.engine.reconcile({ full: true })).rejects.toThrow('Load failed');
    expect(t.pushes).toEqual([]);
    expect(t.cursor()).toBeNull();
    t.engine.stop();
  });
});

describe('a full disk', () => {
  const cases: { form: DiskFullForm | Error; told: string; sent: string[] }[] = [
    { form: 'QuotaExceededError', told: SONG_DISK_FULL, sent: ['on a full disk'] },
    { form: 'transaction abort', told: SONG_DISK_FULL, sent: ['on a full disk'] },
    { form: 'bulk write', told: SONG_DISK_FULL, sent: ['on a full disk'] },
    { form: 'record not stored', told: SONG_DISK_FULL, sent: ['on a full disk'] },
    { form: 'commit aborted', told: SONG_DISK_FULL, sent: ['on a full disk'] },
    // An abort for another cause is no full disk: it fails as before, and nothing is queued.
    {
      form: new Dexie.AbortError(
        'Transaction aborted',
        new DOMException('Key already exists', 'ConstraintError'),
      ),
      told: 'Transaction aborted',
      sent: [],
    },
  ];
  test.each(cases)('a write failing as $form', async ({ form, told, sent }) => {
    const disk = fullDisk();
    const t = setup({ db: new SyncDatabase('versari-sync:acc', disk.dexie) });
    await t.store.put(song('a', { lyrics: 'stored', updatedAt: 'S1' }), 'sync');
    disk.fill(form);
    await expect(t.engine.update(song('a', { lyrics: 'on a full disk', updatedAt: 'L1' }))).rejects.toThrow(
      told,
    );
    await t.engine.flushNow().catch(() => null);
    expect(t.pushes.flat().map((e) => e.payload?.lyrics)).toEqual(sent);
    expect(await t.store.get('a')).toMatchObject({ lyrics: 'stored' });
    t.engine.stop();
  });

  test('a new song the disk did not take is not sent: a second try would make a second song', async () => {
    const disk = fullDisk();
    const t = setup({ db: new SyncDatabase('versari-sync:acc', disk.dexie) });
    disk.fill('transaction abort');
    await expect(t.engine.create(song('new'))).rejects.toThrow(NEW_SONG_DISK_FULL);
    expect(await t.engine.flushNow()).toBeNull();
    expect(t.pushes).toEqual([]);
    t.engine.stop();
  });

  test('a change kept in memory goes again under its id, and is stored once the disk takes writes', async () => {
    const disk = fullDisk();
    const t = setup({ db: new SyncDatabase('versari-sync:acc', disk.dexie) });
    await t.store.put(song('a', { lyrics: 'stored', updatedAt: 'S1' }), 'sync');
    disk.fill('transaction abort');
    await expect(t.engine.update(song('a', { lyrics: 'unstored', updatedAt: 'L1' }))).rejects.toThrow(
      SONG_DISK_FULL,
    );
    t.setPush(async () => {
      throw new TypeError('Load failed');
    });
    await expect(t.engine.flushNow()).rejects.toThrow('Load failed');

    disk.free();
    await t.engine.update(song('b', { lyrics: 'stored later' }));
    // The memory is written down: a restart now would still send the change.
    expect((await t.db.outbox.toArray()).map((e) => e.payload?.lyrics)).toEqual(['unstored', 'stored later']);

    t.setPush(async (entries) => applyAll(entries, 'T1'));
    await t.engine.flushNow();
    const [first, again] = t.pushes;
    expect(again!.find((e) => e.entityId === 'a')!.changeId).toBe(first![0]!.changeId);
    expect(await t.db.songs.get('a')).toMatchObject({ lyrics: 'unstored', updatedAt: 'T1', _dirty: 0 });
    expect(await t.db.outbox.count()).toBe(0);
    t.engine.stop();
  });

  test('a pull the full disk cannot store still lets what waits be sent', async () => {
    const disk = fullDisk();
    const t = setup({ db: new SyncDatabase('versari-sync:acc', disk.dexie) });
    await t.store.put(song('a', { updatedAt: 'S1' }), 'sync');
    t.setPull(async () => ({
      changed: [song('b', { updatedAt: 'S2' })],
      tombstoned: [],
      nextCursor: 'v1.2',
    }));
    disk.fill();
    await expect(t.engine.update(song('a', { lyrics: 'unstored', updatedAt: 'L1' }))).rejects.toThrow(
      SONG_DISK_FULL,
    );
    await expect(t.engine.reconcile({ full: false })).rejects.toThrow('quota');
    expect(t.pushes.flat().map((e) => e.payload?.lyrics)).toEqual(['unstored']);
    expect(t.cursor()).toBeNull();
    t.engine.stop();
  });

  test('what the service took is stored once the disk has room, with nothing left to send', async () => {
    const disk = fullDisk();
    const t = setup({ db: new SyncDatabase('versari-sync:acc', disk.dexie) });
    await t.store.put(song('a', { lyrics: 'stored', updatedAt: 'S1' }), 'sync');
    disk.fill();
    await expect(t.engine.update(song('a', { lyrics: 'unstored', updatedAt: 'L1' }))).rejects.toThrow(
      SONG_DISK_FULL,
    );
    await t.engine.flushNow();
    expect(await t.db.songs.get('a')).toMatchObject({ lyrics: 'stored', _dirty: 0 });

    disk.free();
    await t.engine.update(song('b'));
    expect(await t.db.songs.get('a')).toMatchObject({ lyrics: 'unstored', _dirty: 0 });
    await t.engine.flushNow();
    expect(t.pushes.map((push) => push.map((e) => e.entityId))).toEqual([['a'], ['b']]);
    t.engine.stop();
  });
});
