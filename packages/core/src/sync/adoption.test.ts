// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, testClock, type TestService, type TestUser } from '@versari/service/testing.js';
import type { DexieOptions } from 'dexie';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';

import {
  GOALS_STATS_KEY,
  LEGACY_DEVICE_DATA_TAKER_KEY,
  PREFERENCES_KEY,
  PREFERENCES_META_KEY,
  goalsStatsKey,
  preferencesKey,
  preferencesMetaKey,
} from '../storage/accountScope';
import { openSyncAccount, type SyncAccount } from '../storage/openSyncAccount';
import type { OutboxEntry, SongRow } from '../storage/syncDatabase';
import { freshIndexedDb } from '../storage/testing';
import {
  adoptLegacyGoalsStats,
  adoptLegacyPreferences,
  adoptQuarantinedChanges,
  type AdoptionClient,
} from './adoption';
import { QuarantineDatabase, type QuarantineRecord } from './quarantine-db';

const MIN = 60_000;
const clock = testClock();
const T = clock.now();
let service: TestService;
let alice: TestUser;
let bob: TestUser;
let idb: DexieOptions;
let account: SyncAccount;
let quarantine: QuarantineDatabase;

const iso = (ms: number) => new Date(ms).toISOString();
const client = (user: TestUser) => service.client({ token: user.token }) as unknown as AdoptionClient;

beforeAll(async () => {
  service = await startTestService({ clock });
  alice = await service.createUser();
  bob = await service.createUser();
  // Both sessions signed in at T; an hour has passed since.
  clock.advance(60 * MIN);
  await service.client({ token: alice.token }).song.create.mutate({ id: 'owned', title: 'Mine', lyrics: '' });
  await service.client({ token: bob.token }).song.create.mutate({ id: 'bobs', title: 'His', lyrics: '' });
});
afterAll(() => service.stop());

beforeEach(() => {
  idb = freshIndexedDb();
  account = openSyncAccount(alice.id, { dexieOptions: idb, locks: null });
  quarantine = new QuarantineDatabase(idb);
  localStorage.clear();
  return async () => {
    await account.close();
    quarantine.close();
  };
});

function song(id: string, over: Partial<SongRow> = {}): SongRow {
  return {
    id,
    title: 'Old',
    lyrics: 'la',
    createdAt: iso(T),
    updatedAt: iso(T),
    deletedAt: null,
    _dirty: 1,
    ...over,
  };
}

function record(
  entityId: string,
  op: OutboxEntry['op'],
  queuedAt: number,
  over: Partial<QuarantineRecord> = {},
  seq = 1,
): QuarantineRecord {
  const payload = op === 'delete' ? null : song(entityId);
  return {
    key: `legacy:song:${entityId}:${seq}:${iso(queuedAt)}`,
    source: 'legacy-unscoped',
    entityType: 'song',
    entityId,
    entry: {
      seq,
      entityType: 'song',
      entityId,
      op,
      payload,
      baseUpdatedAt: null,
      attempts: 0,
      createdAt: iso(queuedAt),
    },
    row: payload,
    quarantinedAt: iso(T),
    ...over,
  };
}

const adopt = (user = alice, timeoutMs?: number) =>
  adoptQuarantinedChanges(account, client(user), {
    quarantine,
    now: clock.now,
    ...(timeoutMs ? { timeoutMs } : {}),
  });
const stranded = async () =>
  Object.fromEntries((await quarantine.records.toArray()).map((r) => [r.entityId, r.stranded ?? 'waiting']));

describe('adoptQuarantinedChanges', () => {
  test('each change against the service clock and classification', async () => {
    const inside = T + 10 * MIN;
    await account.db.outbox.put({ ...record('queued', 'create', inside).entry!, seq: 5 });
    await quarantine.records.bulkPut([
      record('fresh', 'create', inside),
      record('owned', 'update', inside),
      record('bobs', 'update', inside),
      record('owned', 'create', inside, { key: 'create-owned' }),
      record('early', 'create', T + 4 * MIN),
      record('late', 'create', T + 66 * MIN),
      record('queued', 'update', inside),
      record('odd', 'update', inside, {
        entry: { ...record('odd', 'update', inside).entry!, createdAt: '2024-01-01 10:00' },
      }),
      record('', 'update', inside, { key: 'no-id' }),
    ]);

    const outcome = await adopt();
    expect(outcome).toMatchObject({ adopted: 2, sessionChanged: false, retryLater: 1 });
    expect(await stranded()).toEqual({
      bobs: 'server-disagrees',
      owned: 'server-disagrees',
      early: 'queued-before-session',
      late: 'queued-after-now',
      // An update of a song whose create is still queued in the account waits for that create.
      queued: 'waiting',
      odd: 'unknown-queue-time',
      '': 'no-op',
    });
    const outbox = await account.db.outbox.orderBy('seq').toArray();
    expect(outbox.map((e) => [e.seq, e.entityId, e.op])).toEqual([
      [-2, 'fresh', 'create'],
      [-1, 'owned', 'update'],
      [5, 'queued', 'create'],
    ]);
    expect((await account.db.songs.get('fresh'))?._dirty).toBe(1);
    expect((await account.db.adoptions.toArray()).length).toBe(2);

    // A second run adopts nothing twice and asks nothing about what is settled.
    const again = await adopt();
    expect(again.adopted).toBe(0);
    expect(await account.db.outbox.count()).toBe(3);
  });

  test("a change for a song the account has edited itself is stranded; the account's own change wins", async () => {
    await account.db.songs.put(song('owned', { title: 'Mine, edited' }));
    await quarantine.records.put(record('owned', 'update', T + 10 * MIN));
    await adopt();
    expect(await stranded()).toEqual({ owned: 'target-has-pending-change' });
    expect((await account.db.songs.get('owned'))?.title).toBe('Mine, edited');
  });

  test('two updates of one song: the earlier is adopted, the later waits for a later run', async () => {
    await quarantine.records.bulkPut([
      record('owned', 'update', T + 20 * MIN, { quarantinedAt: iso(T + 2) }, 2),
      record('owned', 'update', T + 10 * MIN, { quarantinedAt: iso(T + 1) }, 1),
    ]);
    expect((await adopt()).adopted).toBe(1);
    const [entry] = await account.db.outbox.toArray();
    expect(entry).toMatchObject({ seq: -2, createdAt: iso(T + 10 * MIN) });
    expect(await quarantine.records.count()).toBe(1);
  });

  test("another account's session: nothing changes and the change is reported", async () => {
    await quarantine.records.put(record('fresh', 'create', T + 10 * MIN));
    const outcome = await adopt(bob);
    expect(outcome.sessionChanged).toBe(true);
    expect(await stranded()).toEqual({ fresh: 'waiting' });
    expect(await account.db.outbox.count()).toBe(0);
  });

  test('a record already marked in the account is deleted without asking the service', async () => {
    const marked = record('fresh', 'create', T + 10 * MIN);
    await quarantine.records.put(marked);
    await account.db.adoptions.put({ key: marked.key });
    const silent: AdoptionClient = {
      sync: {
        sessionInfo: { query: () => Promise.reject(new Error('asked')) },
        classifyIds: { mutate: () => Promise.reject(new Error('asked')) },
      },
    };
    expect(await adoptQuarantinedChanges(account, silent, { quarantine })).toMatchObject({ adopted: 0 });
    expect(await quarantine.records.count()).toBe(0);
  });

  // 1,500 adoptions into the in-memory database take a while on a loaded machine.
  test('at most three classification calls of 500 ids: of 1,600 new songs the last 100 wait', async () => {
    const ids = Array.from({ length: 1600 }, (_, i) => `bulk-${String(i).padStart(4, '0')}`);
    await quarantine.records.bulkPut(ids.map((id) => record(id, 'create', T + 10 * MIN)));
    const asked: number[] = [];
    const real = client(alice);
    const counting: AdoptionClient = {
      sync: {
        sessionInfo: real.sync.sessionInfo,
        classifyIds: {
          mutate: (input) => {
            asked.push(input.ids.length);
            return real.sync.classifyIds.mutate(input);
          },
        },
      },
    };
    const outcome = await adoptQuarantinedChanges(account, counting, { quarantine, now: clock.now });
    expect(asked).toEqual([500, 500, 500]);
    expect(outcome).toMatchObject({ adopted: 1500, retryLater: 100 });
    const waiting = (await quarantine.records.toArray()).filter((r) => r.stranded === undefined);
    expect(waiting.map((r) => r.entityId).sort()).toEqual(ids.slice(1500));
    expect(await account.db.outbox.count()).toBe(1500);
  }, 60_000);

  test('no answer within the budget: everything waits', async () => {
    await quarantine.records.put(record('fresh', 'create', T + 10 * MIN));
    const hung: AdoptionClient = {
      sync: {
        sessionInfo: { query: () => new Promise(() => {}) },
        classifyIds: { mutate: () => new Promise(() => {}) },
      },
    };
    expect(await adoptQuarantinedChanges(account, hung, { quarantine, timeoutMs: 20 })).toMatchObject({
      adopted: 0,
      retryLater: 1,
    });
    expect(await stranded()).toEqual({ fresh: 'waiting' });
  });
});

describe('legacy preferences and goals', () => {
  const clockOf = (signedInAt: number | null) => ({
    signedInAt,
    serverNow: T + 60 * MIN,
    deviceNow: T + 60 * MIN,
  });
  const legacyPrefs = (includePreferences = true) => JSON.stringify({ sync: { includePreferences } });

  test.each([
    ['synchronised inside the sign-in', T + 10 * MIN, true, 'adopted'],
    ['synchronised before the sign-in', T - 10 * MIN, true, 'discarded'],
    ['no clock', null, true, 'kept'],
    ['no clock, opted out of preference sync', null, false, 'discarded'],
  ] as const)('%s: %s', (_name, syncedAt, include, expected) => {
    localStorage.setItem(PREFERENCES_KEY, legacyPrefs(include));
    localStorage.setItem(
      PREFERENCES_META_KEY,
      JSON.stringify({ lastSyncedAt: syncedAt === null ? '' : iso(syncedAt) }),
    );
    expect(adoptLegacyPreferences('a1', syncedAt === null ? null : clockOf(T))).toBe(expected);
    const own = localStorage.getItem(preferencesKey('a1'));
    if (expected === 'adopted') {
      expect(own).toBe(legacyPrefs());
      expect(localStorage.getItem(preferencesMetaKey('a1'))).not.toBeNull();
    }
    if (expected === 'kept') expect(localStorage.getItem(PREFERENCES_KEY)).not.toBeNull();
    if (expected === 'discarded') expect(localStorage.getItem(PREFERENCES_KEY)).toBeNull();
    if (!include) expect(JSON.parse(own!).sync.includePreferences).toBe(false);
  });

  test('legacy goals go to the first account; the second finds them gone', () => {
    localStorage.setItem(GOALS_STATS_KEY, '{"words":3}');
    adoptLegacyGoalsStats('a1');
    adoptLegacyGoalsStats('a2');
    expect(localStorage.getItem(goalsStatsKey('a1'))).toBe('{"words":3}');
    expect(localStorage.getItem(goalsStatsKey('a2'))).toBeNull();
    expect(localStorage.getItem(LEGACY_DEVICE_DATA_TAKER_KEY)).toBe('a1');
    localStorage.setItem(GOALS_STATS_KEY, '{"words":9}');
    adoptLegacyGoalsStats('a2');
    expect(localStorage.getItem(GOALS_STATS_KEY)).toBeNull();
    expect(localStorage.getItem(goalsStatsKey('a2'))).toBeNull();
  });
});
