// The song engine on the browser's own IndexedDB, timed from inside the page: a save into a long outbox, and a push
// and pulls of many songs against the stand-in service the benchmark started.
import { createServiceClient } from '../../src/api/client';
import { serviceErrorCode } from '../../src/api/errors';
import { setAuthToken } from '../../src/api/token';
import { createOutboxStore } from '../../src/storage/outboxStore';
import { createSongStore } from '../../src/storage/songStore';
import { SyncDatabase, type OutboxEntry, type Song } from '../../src/storage/syncDatabase';
import { EntitySyncEngine } from '../../src/sync/engine';
import { createOutboxLock, createPushLock } from '../../src/sync/outboxLock';
import { createSongTransport } from '../../src/sync/songTransport';

let databases = 0;

function song(i: number, prefix: string): Song {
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

function queuedEntries(count: number): OutboxEntry[] {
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

/** An engine as the application builds it: the page's locks, the service client, a fresh database. */
function device(serviceUrl: string | null) {
  const accountId = `bench-${++databases}`;
  const db = new SyncDatabase(`versari-sync:${accountId}`);
  const client = serviceUrl ? createServiceClient(serviceUrl) : null;
  let cursor: string | null = null;
  const offline = () => Promise.reject(new TypeError('no service in this run'));
  const engine = new EntitySyncEngine({
    entityType: 'song',
    store: createSongStore(db),
    outbox: createOutboxStore(db),
    transport: createSongTransport({
      procedures: {
        create: (input) => (client ? client.song.create.mutate(input) : offline()),
        update: (input) => (client ? client.song.update.mutate(input) : offline()),
        delete: (input) => (client ? client.song.delete.mutate(input) : offline()),
        listChangedSince: (input) => (client ? client.song.listChangedSince.query(input) : offline()),
      },
      errorCode: serviceErrorCode,
      invalidate: () => {},
      versionPreferences: () => null,
      purgeRecordings: async () => {},
    }),
    cursorStorage: { load: () => cursor, save: (text) => void (cursor = text) },
    debounceMs: 3_600_000,
    lock: createOutboxLock(accountId),
    pushLock: createPushLock(accountId),
  });
  return {
    db,
    engine,
    async close() {
      engine.stop();
      db.close();
      await SyncDatabase.delete(db.name);
    },
  };
}

export interface SyncBench {
  /** Milliseconds of one local save with `queued` other entries waiting. */
  save(queued: number): Promise<number>;
  /** Milliseconds of a push of `count` new songs, of a full pull of them into an empty device and in step. */
  pushAndPull(serviceUrl: string, token: string, count: number, prefix: string): Promise<number[]>;
}

const bench: SyncBench = {
  async save(queued) {
    const d = device(null);
    await d.engine.start().catch(() => {});
    await createOutboxStore(d.db).replaceAll(queuedEntries(queued));
    await d.engine.update(song(0, 'song_warm'));
    const started = performance.now();
    await d.engine.update(song(1, 'song_bench'));
    const ms = performance.now() - started;
    await d.close();
    return ms;
  },
  async pushAndPull(serviceUrl, token, count, prefix) {
    setAuthToken(token);
    const a = device(serviceUrl);
    await a.engine.start();
    for (let i = 0; i < count; i += 1) await a.engine.create(song(i, prefix));
    let started = performance.now();
    await a.engine.flushNow();
    const push = performance.now() - started;
    const b = device(serviceUrl);
    started = performance.now();
    await b.engine.reconcile({ full: true });
    const pullEmpty = performance.now() - started;
    started = performance.now();
    await b.engine.reconcile({ full: true });
    const pullInStep = performance.now() - started;
    await Promise.all([a.close(), b.close()]);
    return [push, pullEmpty, pullInStep];
  },
};

declare global {
  interface Window {
    syncBench: SyncBench;
  }
}
window.syncBench = bench;
document.body.dataset.ready = 'true';
