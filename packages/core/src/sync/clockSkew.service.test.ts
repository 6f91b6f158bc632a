// Two devices whose clocks are ten minutes wrong, one ahead and one behind, edit the same song against the real
// service: the edit made later in real time wins and the other is kept as a version, whichever clock is wrong.
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { createServiceClock, timedFetch, type ServiceClock } from '../api/serviceClock';
import { createOutboxStore } from '../storage/outboxStore';
import { createSongStore } from '../storage/songStore';
import { SyncDatabase, type Song } from '../storage/syncDatabase';
import { freshIndexedDb } from '../storage/testing';
import { EntitySyncEngine } from './engine';
import { createSongTransport } from './songTransport';

const MINUTE = 60_000;

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());

const errorCode = (error: unknown) =>
  error instanceof TRPCClientError ? ((error.data as { code?: string } | undefined)?.code ?? null) : null;

function device(user: TestUser, skewMs: number) {
  const clock: ServiceClock = createServiceClock(() => Date.now() + skewMs);
  const client = service.client({ token: user.token, fetch: timedFetch(clock) });
  const db = new SyncDatabase(`versari-sync:${user.id}`, freshIndexedDb());
  const store = createSongStore(db);
  let cursor: string | null = null;
  const engine = new EntitySyncEngine({
    entityType: 'song',
    store,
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
      versionPreferences: () => ({}),
      purgeRecordings: async () => {},
    }),
    cursorStorage: { load: () => cursor, save: (t) => void (cursor = t) },
    debounceMs: 60_000,
    now: clock.localNow,
  });
  /** An edit as the page makes it: stamped with the device's reading of the service's time. */
  const edit = async (id: string, lyrics: string) => {
    const row = (await store.get(id)) as Song;
    await engine.update({ ...row, lyrics, updatedAt: new Date(clock.now()).toISOString() });
  };
  return { engine, edit, store };
}

/** Lets real time pass beyond the given moment, so that the next edit is later than it. */
async function after(ms: number): Promise<void> {
  while (Date.now() <= ms) await new Promise((resolve) => setTimeout(resolve, 1));
}

describe('edits from devices with wrong clocks', () => {
  test.each([
    { early: +10 * MINUTE, late: -10 * MINUTE, earlyPushesFirst: true },
    { early: +10 * MINUTE, late: -10 * MINUTE, earlyPushesFirst: false },
    { early: -10 * MINUTE, late: +10 * MINUTE, earlyPushesFirst: true },
    { early: -10 * MINUTE, late: +10 * MINUTE, earlyPushesFirst: false },
  ])(
    'edited first at $early ms, then at $late ms, the first pushed first: $earlyPushesFirst; the later edit wins',
    async ({ early: earlySkew, late: lateSkew, earlyPushesFirst }) => {
      const user = await service.createUser();
      const early = device(user, earlySkew);
      const late = device(user, lateSkew);
      const id = `song_skew_${earlySkew}_${earlyPushesFirst}`;
      const at = new Date().toISOString();
      await early.engine.create({
        id,
        title: 'Skew',
        lyrics: 'start',
        createdAt: at,
        updatedAt: at,
        deletedAt: null,
      });
      await early.engine.flushNow();
      await late.engine.reconcile({ full: true });

      await early.edit(id, 'early edit');
      if (earlyPushesFirst) await early.engine.flushNow();
      await after(Date.now() + 20);
      await late.edit(id, 'late edit');
      const lateResult = await late.engine.flushNow();
      const earlyResult = earlyPushesFirst ? null : await early.engine.flushNow();

      // Whoever pushed second met a conflict: applied when it holds the later edit, kept as a version when not.
      if (earlyPushesFirst) expect(lateResult?.conflicts).toMatchObject([{ pushApplied: true }]);
      else expect(earlyResult?.conflicts).toMatchObject([{ pushApplied: false }]);
      expect((await service.client({ token: user.token }).song.list.query())[0]?.lyrics).toBe('late edit');
      expect(
        service.rows(
          "SELECT reason, lyrics FROM song_versions WHERE song_id = ? AND reason = 'conflict'",
          id,
        ),
      ).toEqual([{ reason: 'conflict', lyrics: 'early edit' }]);
      early.engine.stop();
      late.engine.stop();
    },
  );
});
