// Song sync costs: the pure merge, a save into a long outbox, and pushes and pulls of 1,000 songs against the real
// local service on loopback. Prints the median of 5 runs of each against its target.
import { performance } from 'node:perf_hooks';

import { startTestService } from '@versari/service/testing.ts';
import { TRPCClientError } from '@trpc/client';

import { createOutboxStore } from '../src/storage/outboxStore';
import { createSongStore } from '../src/storage/songStore';
import { SyncDatabase, type OutboxEntry, type Song } from '../src/storage/syncDatabase';
import { freshIndexedDb } from '../src/storage/testing';
import { EntitySyncEngine } from '../src/sync/engine';
import { coalesceOutbox } from '../src/sync/outbox';
import { createSongTransport } from '../src/sync/songTransport';

const RUNS = 5;
const N = 1000;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function song(i: number, prefix = 'song_bench'): Song {
  const at = new Date(Date.UTC(2026, 0, 1, 0, 0, 0, i)).toISOString();
  return {
    id: `${prefix}-${i}`,
    title: `Song ${i}`,
    lyrics: 'verse\n'.repeat(20),
    createdAt: at,
    updatedAt: at,
    deletedAt: null,
  };
}

function entries(count: number): OutboxEntry[] {
  return Array.from({ length: count }, (_, i) => ({
    seq: i + 1,
    entityType: 'song',
    entityId: `song_e-${i}`,
    op: 'update' as const,
    payload: song(i, 'song_e'),
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: '2026-01-01T00:00:00.000Z',
  }));
}

function report(name: string, valueMs: number, targetMs: number, extra = ''): void {
  const ok = valueMs <= targetMs ? 'ok' : 'OVER';
  console.log(`${name}_ms=${valueMs.toFixed(3)} target_ms=${targetMs} ${ok}${extra}`);
}

async function timeRuns(run: () => Promise<number> | number): Promise<number> {
  const values: number[] = [];
  for (let i = 0; i < RUNS; i += 1) values.push(await run());
  return median(values);
}

const service = await startTestService();
try {
  const queued = entries(N);
  report(
    'coalesce_1000',
    await timeRuns(() => {
      const start = performance.now();
      coalesceOutbox(
        queued,
        {
          entityType: 'song',
          entityId: 'song_e-500',
          op: 'update',
          payload: song(500, 'song_e'),
          baseUpdatedAt: null,
        },
        N + 1,
        Date.now,
      );
      return performance.now() - start;
    }),
    1,
  );

  async function saveCost(queuedCount: number): Promise<number> {
    return timeRuns(async () => {
      const db = new SyncDatabase('versari-sync:bench', freshIndexedDb());
      const outbox = createOutboxStore(db);
      await outbox.replaceAll(entries(queuedCount));
      const engine = new EntitySyncEngine({
        entityType: 'song',
        store: createSongStore(db),
        outbox,
        transport: {
          push: async () => ({ applied: [], conflicts: [], rejected: [] }),
          pull: async () => ({ changed: [], tombstoned: [], nextCursor: '' }),
        },
        cursorStorage: { load: () => null, save: () => {} },
        debounceMs: 60_000,
      });
      const start = performance.now();
      await engine.update(song(1));
      const ms = performance.now() - start;
      engine.stop();
      db.close();
      return ms;
    });
  }
  const empty = await saveCost(0);
  const full = await saveCost(N);
  report('save_with_1000_queued', full, 25, ` ratio_to_empty=${(full / empty).toFixed(2)} target_ratio=5`);

  const errorCode = (error: unknown) =>
    error instanceof TRPCClientError ? ((error.data as { code?: string } | undefined)?.code ?? null) : null;
  function device(token: string) {
    const client = service.client({ token });
    const db = new SyncDatabase('versari-sync:bench', freshIndexedDb());
    let cursor: string | null = null;
    const engine = new EntitySyncEngine({
      entityType: 'song',
      store: createSongStore(db),
      outbox: createOutboxStore(db),
      transport: createSongTransport({
        procedures: {
          create: (input) => client.song.create.mutate(input),
          update: (input) => client.song.update.mutate(input),
          delete: (input) => client.song.delete.mutate(input),
          listChangedSince: (input) => client.song.listChangedSince.query(input),
        },
        errorCode,
        invalidate: () => {},
        versionPreferences: () => null,
      }),
      cursorStorage: { load: () => cursor, save: (t) => void (cursor = t) },
      debounceMs: 60_000,
    });
    return { engine, db };
  }

  const pushes: number[] = [];
  const pullsEmpty: number[] = [];
  const pullsInStep: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const user = await service.createUser();
    const a = device(user.token);
    for (let i = 0; i < N; i += 1) await a.engine.create(song(i, `song_r${run}`));
    let start = performance.now();
    await a.engine.flushNow();
    pushes.push(performance.now() - start);
    a.engine.stop();

    const b = device(user.token);
    start = performance.now();
    await b.engine.reconcile({ full: true });
    pullsEmpty.push(performance.now() - start);
    start = performance.now();
    await b.engine.reconcile({ full: true });
    pullsInStep.push(performance.now() - start);
    b.engine.stop();
    a.db.close();
    b.db.close();
  }
  report('push_1000_creates', median(pushes), 15_000);
  report('full_pull_1000_into_empty', median(pullsEmpty), 2_000);
  report('full_pull_1000_in_step', median(pullsInStep), 2_000);
} finally {
  await service.stop();
}
