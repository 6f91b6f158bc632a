// The song engine and transport against the real local service: two devices are two local databases on one account.
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { TRPCClientError } from '@trpc/client';
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';

import { createOutboxStore } from '../storage/outboxStore';
import { createSongStore } from '../storage/songStore';
import { SyncDatabase, type Song } from '../storage/syncDatabase';
import { freshIndexedDb } from '../storage/testing';
import { EntitySyncEngine } from './engine';
import { createSongTransport, type SongProcedures } from './songTransport';

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());

const errorCode = (error: unknown) =>
  error instanceof TRPCClientError ? ((error.data as { code?: string } | undefined)?.code ?? null) : null;

function proceduresFor(token: string): SongProcedures {
  const client = service.client({ token });
  return {
    create: (input) => client.song.create.mutate(input),
    update: (input) => client.song.update.mutate(input),
    delete: (input) => client.song.delete.mutate(input),
    listChangedSince: (input) => client.song.listChangedSince.query(input),
  };
}

function device(user: TestUser, token = user.token) {
  const db = new SyncDatabase(`versari-sync:${user.id}`, freshIndexedDb());
  const store = createSongStore(db);
  const outbox = createOutboxStore(db);
  const purged: string[][] = [];
  const sent: string[] = [];
  const procedures = proceduresFor(token);
  const transport = createSongTransport({
    procedures: {
      ...procedures,
      create: (input) => (sent.push(`create ${input.id}`), procedures.create(input)),
      update: (input) => (sent.push(`update ${input.id}`), procedures.update(input)),
    },
    errorCode,
    invalidate: () => {},
    versionPreferences: () => ({}),
    purgeRecordings: async (ids) => void purged.push(ids),
  });
  let cursor: string | null = null;
  const onConflict = vi.fn();
  const onRejected = vi.fn();
  const onHeld = vi.fn();
  const engine = new EntitySyncEngine({
    entityType: 'song',
    store,
    outbox,
    transport,
    cursorStorage: { load: () => cursor, save: (t) => void (cursor = t) },
    debounceMs: 60_000,
    onConflict,
    onRejected,
    onHeld,
  });
  return {
    db,
    store,
    outbox,
    engine,
    transport,
    purged,
    sent,
    onConflict,
    onRejected,
    onHeld,
    cursor: () => cursor,
  };
}

let n = 0;
function newSong(over: Partial<Song> = {}): Song {
  const at = new Date().toISOString();
  n += 1;
  return {
    id: `song_test-${n}-${Date.now()}`,
    title: `Song ${n}`,
    lyrics: 'first line',
    createdAt: at,
    updatedAt: at,
    deletedAt: null,
    ...over,
  };
}

describe('songs against the service', () => {
  test('a create reaches a second device by a full pull, then changes arrive by cursor', async () => {
    const user = await service.createUser();
    const a = device(user);
    const b = device(user);
    const song = newSong();
    await a.engine.create(song);
    await a.engine.flushNow();
    expect(await a.db.songs.get(song.id)).toMatchObject({ _dirty: 0 });

    await b.engine.reconcile({ full: true });
    expect(await b.store.get(song.id)).toMatchObject({ title: song.title, lyrics: 'first line' });
    const firstCursor = b.cursor();
    expect(firstCursor).not.toBeNull();

    await a.engine.update({ ...song, lyrics: 'second line', updatedAt: new Date().toISOString() });
    await a.engine.delete(song.id);
    await a.engine.flushNow();
    await b.engine.reconcile({ full: false });
    expect((await b.store.get(song.id))?.deletedAt).not.toBeNull();
    expect(b.cursor()).not.toBe(firstCursor);
    a.engine.stop();
    b.engine.stop();
  });

  test('a stale update from another device is a conflict settled by edit time', async () => {
    const user = await service.createUser();
    const a = device(user);
    const b = device(user);
    const song = newSong();
    await a.engine.create(song);
    await a.engine.flushNow();
    await b.engine.reconcile({ full: true });

    const later = (ms: number) => new Date(Date.now() + ms).toISOString();
    await a.engine.update({ ...song, lyrics: 'from A', updatedAt: later(1) });
    await a.engine.flushNow();
    // B edited from the old base, and later than A: the service takes B's text and keeps A's as a version.
    const bSong = (await b.store.get(song.id))!;
    await b.engine.update({ ...bSong, lyrics: 'from B', updatedAt: later(5_000) });
    const result = await b.engine.flushNow();
    expect(result?.conflicts).toMatchObject([{ pushApplied: true }]);
    expect(b.onConflict).toHaveBeenCalledTimes(1);
    expect(await b.db.songs.get(song.id)).toMatchObject({ lyrics: 'from B', _dirty: 0 });
    a.engine.stop();
    b.engine.stop();
  });

  // Two devices on one song: the screen shows the row, so a device's row must end as the service's song or keep
  // its own typing, and every text either device typed stays in the song or its history.
  test.each([
    { name: 'in turn: each device takes the other text at its next pull', mode: 'in turn' },
    {
      name: 'at once on different lines: both texts go together, on both devices',
      mode: 'merged',
      b: 'one\nB typed',
      a: 'one\nA typed',
      song: 'one\nA typed\nB typed',
    },
    {
      name: 'at once on the same line: the device that pushes second keeps its typing, the other goes to the history',
      mode: 'kept',
      b: 'one, B typed',
      a: 'one, A typed',
      song: 'one, B typed',
    },
  ] as const)('$name', async (row) => {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    const a = device(user);
    const b = device(user);
    const song = newSong({ lyrics: 'one' });
    await a.engine.create(song);
    await a.engine.flushNow();
    await b.engine.reconcile({ full: true });
    const stored = async () => (await client.song.list.query()).find((s) => s.id === song.id)?.lyrics;
    const history = async () =>
      (await client.song.listVersions.query({ songId: song.id, limit: 50 })).items.map((v) => v.lyrics);
    const edit = async (d: ReturnType<typeof device>, lyrics: string, at = new Date().toISOString()) => {
      const row = (await d.store.get(song.id))!;
      await d.engine.update({ ...row, lyrics, updatedAt: at });
    };

    if (row.mode === 'in turn') {
      await edit(a, 'one\nA');
      await a.engine.flushNow();
      await b.engine.reconcile({ full: false });
      expect(await b.store.get(song.id)).toMatchObject({ lyrics: 'one\nA' });
      await edit(b, 'one\nA\nB');
      await b.engine.flushNow();
      await a.engine.reconcile({ full: false });
      expect(await a.store.get(song.id)).toMatchObject({ lyrics: 'one\nA\nB' });
      expect(await stored()).toBe('one\nA\nB');
      expect(a.onConflict).not.toHaveBeenCalled();
      expect(b.onConflict).not.toHaveBeenCalled();
    } else {
      // B typed first but pushes last, from the old base: the service's own rule would keep A's newer text.
      await edit(b, row.b, new Date(Date.now() - 1000).toISOString());
      await edit(a, row.a);
      await a.engine.flushNow();
      await b.engine.flushNow();
      // The service kept A's copy; B's row shows what goes again: the two together, or B's own text.
      expect(await b.db.songs.get(song.id)).toMatchObject({ lyrics: row.song, _dirty: 1 });
      await b.engine.flushNow();
      expect(await b.outbox.list()).toEqual([]);
      expect(await b.db.songs.get(song.id)).toMatchObject({ lyrics: row.song, _dirty: 0 });
      expect(await stored()).toBe(row.song);
      if (row.mode === 'kept') expect(await history()).toContain(row.a);
      expect(b.onConflict).toHaveBeenCalledTimes(1);
      const [notice] = b.onConflict.mock.calls[0] as [{ merged?: boolean }];
      expect(notice.merged === true).toBe(row.mode === 'merged');
      // A has nothing unsaved: its next pull shows the song as stored, with A's line in it when merged.
      await a.engine.reconcile({ full: false });
      expect(await a.store.get(song.id)).toMatchObject({ lyrics: row.song });
    }
    a.engine.stop();
    b.engine.stop();
  });

  test('refusals and passing failures', async () => {
    const user = await service.createUser();
    const a = device(user);
    // A title the service refuses: the late refusal drops the queued entry but keeps the lyrics on the device.
    const refused = newSong({ title: 'x'.repeat(1001) });
    await a.engine.create(refused);
    const result = await a.engine.flushNow();
    expect(result?.rejected).toMatchObject([{ code: 'BAD_REQUEST' }]);
    expect(await a.outbox.list()).toEqual([]);
    expect(await a.db.songs.get(refused.id)).toMatchObject({ lyrics: 'first line', _dirty: 1 });

    // A delete the service does not know counts as done.
    await a.engine.delete('song_never-created-there');
    expect((await a.engine.flushNow())?.applied).toMatchObject([
      { entityId: 'song_never-created-there', record: null },
    ]);
    expect(a.purged).toEqual([['song_never-created-there']]);

    // A session the service does not take keeps everything queued.
    const offline = device(user, 'not-a-token');
    await offline.engine.create(newSong());
    await expect(offline.engine.flushNow()).rejects.toThrow();
    expect(await offline.outbox.list()).toHaveLength(1);
    a.engine.stop();
    offline.engine.stop();
  });

  test('a song refused on create survives later edits and full pulls until the service takes it', async () => {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    const a = device(user);
    const refused = newSong({ title: 'x'.repeat(1001) });
    await a.engine.create(refused);
    expect((await a.engine.flushNow())?.rejected).toMatchObject([{ code: 'BAD_REQUEST' }]);

    // Still refused on an edit: the row keeps its unsent text through a full pull.
    const tooLong = { ...refused, lyrics: 'second line', updatedAt: new Date().toISOString() };
    await a.engine.update(tooLong);
    expect((await a.engine.flushNow())?.rejected).toMatchObject([{ code: 'BAD_REQUEST' }]);
    await a.engine.reconcile({ full: true });
    expect(await a.db.songs.get(refused.id)).toMatchObject({
      lyrics: 'second line',
      deletedAt: null,
      _dirty: 1,
    });

    // The title is mended: the service does not know the song, so it goes again as a new song.
    await a.engine.update({
      ...tooLong,
      title: 'Mended',
      lyrics: 'third line',
      updatedAt: new Date().toISOString(),
    });
    expect((await a.engine.flushNow())?.rejected).toMatchObject([{ code: 'NOT_FOUND' }]);
    expect(await a.outbox.list()).toMatchObject([
      { op: 'create', entityId: refused.id, baseUpdatedAt: null },
    ]);
    await a.engine.reconcile({ full: true });
    expect(await a.db.songs.get(refused.id)).toMatchObject({ title: 'Mended', deletedAt: null, _dirty: 0 });
    expect(await a.outbox.list()).toEqual([]);
    expect((await client.song.list.query()).find((s) => s.id === refused.id)).toMatchObject({
      title: 'Mended',
      lyrics: 'third line',
    });
    // Only the refusals of the text were shown; the missing song was not.
    expect(a.onRejected.mock.calls.map(([notice]) => notice.code)).toEqual(['BAD_REQUEST', 'BAD_REQUEST']);
    a.engine.stop();
  });

  test('a song too large for the service waits aside; the ten queued with it arrive once, without conflicts', async () => {
    const user = await service.createUser();
    const a = device(user);
    const small = Array.from({ length: 10 }, () => newSong());
    for (const song of small) await a.engine.create(song);
    await a.engine.flushNow();
    // Edits of the ten with a 9 MiB song queued in their midst: the service's body limit refuses it.
    const big = newSong({ title: 'Epic', lyrics: 'la '.repeat(3 * 1024 * 1024) });
    for (const [i, song] of small.entries()) {
      if (i === 5) await a.engine.create(big);
      await a.engine.update({ ...song, lyrics: `edited ${i}`, updatedAt: new Date().toISOString() });
    }
    a.sent.length = 0;
    await a.engine.flushNow();
    await a.engine.flushNow();

    const listed = await service.client({ token: user.token }).song.list.query();
    expect(listed.map((song) => song.lyrics).sort()).toEqual(small.map((_, i) => `edited ${i}`).sort());
    expect(a.sent.filter((call) => call.startsWith('update'))).toHaveLength(10);
    expect(a.sent.filter((call) => call === `create ${big.id}`)).toHaveLength(1);
    expect(a.onConflict).not.toHaveBeenCalled();
    expect(await a.outbox.list()).toMatchObject([
      { entityId: big.id, op: 'create', heldReason: 'too large for the service', attempts: 1 },
    ]);
    expect(await a.db.songs.get(big.id)).toMatchObject({ title: 'Epic', _dirty: 1 });
    expect(a.onHeld).toHaveBeenCalledExactlyOnceWith({
      entityId: big.id,
      title: 'Epic',
      reason: 'too large for the service',
    });
    a.engine.stop();
  });

  test('a delete with the trash off removes the recordings; with it on keeps them', async () => {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    const a = device(user);
    const kept = newSong();
    const gone = newSong();
    await a.engine.create(kept);
    await a.engine.create(gone);
    await a.engine.flushNow();
    await a.engine.delete(kept.id);
    await a.engine.flushNow();
    expect(a.purged).toEqual([]);
    await client.user.patchPreferences.mutate({ general: { trashEnabled: false } });
    await a.engine.delete(gone.id);
    await a.engine.flushNow();
    expect(a.purged).toEqual([[gone.id]]);
    a.engine.stop();
  });

  test('a create sent again after its answer was lost gets the stored song back', async () => {
    const user = await service.createUser();
    const procedures = proceduresFor(user.token);
    const song = newSong();
    const first = await procedures.create({ id: song.id, title: song.title, lyrics: song.lyrics });
    const again = await procedures.create({ id: song.id, title: song.title, lyrics: song.lyrics });
    expect(again).toEqual(first);
  });

  test('a create whose first send went through unanswered, with more typed since, leaves the newer text', async () => {
    const user = await service.createUser();
    const a = device(user);
    const song = newSong();
    // The first send reached the service; its answer never came back.
    await proceduresFor(user.token).create({ id: song.id, title: song.title, lyrics: song.lyrics });
    await a.engine.create({
      ...song,
      lyrics: 'first line\nsecond line',
      updatedAt: new Date().toISOString(),
    });
    await a.engine.flushNow();
    const listed = await service.client({ token: user.token }).song.list.query();
    expect(listed.find((s) => s.id === song.id)?.lyrics).toBe('first line\nsecond line');
    expect(await a.db.songs.get(song.id)).toMatchObject({ lyrics: 'first line\nsecond line', _dirty: 0 });
    expect(await a.outbox.list()).toEqual([]);
    expect(a.onConflict).not.toHaveBeenCalled();
    a.engine.stop();
  });

  test('an edit made while a push went through unanswered is neither a conflict nor lost', async () => {
    const user = await service.createUser();
    const real = proceduresFor(user.token);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let lossy = true;
    const procedures: SongProcedures = {
      ...real,
      // The service applies the edit only after the newer one was typed, and its answer never comes back.
      update: async (input) => {
        if (!lossy) return real.update(input);
        await held;
        await real.update(input);
        throw new TypeError('Load failed');
      },
    };
    const db = new SyncDatabase(`versari-sync:${user.id}`, freshIndexedDb());
    const store = createSongStore(db);
    const outbox = createOutboxStore(db);
    const onConflict = vi.fn();
    const engine = new EntitySyncEngine({
      entityType: 'song',
      store,
      outbox,
      transport: createSongTransport({
        procedures,
        errorCode,
        invalidate: () => {},
        versionPreferences: () => ({}),
      }),
      cursorStorage: { load: () => null, save: () => {} },
      debounceMs: 60_000,
      onConflict,
    });
    const song = newSong();
    await engine.create(song);
    await engine.flushNow();
    const stored = (await store.get(song.id))!;
    await engine.update({ ...stored, lyrics: 'first line\nsecond', updatedAt: new Date().toISOString() });
    const failing = engine.flushNow();
    await new Promise((resolve) => setTimeout(resolve, 20));
    const later = (await store.get(song.id))!;
    await engine.update({
      ...later,
      lyrics: 'first line\nsecond\nthird',
      updatedAt: new Date().toISOString(),
    });
    await new Promise((resolve) => setTimeout(resolve, 20));
    release();
    await expect(failing).rejects.toThrow('Load failed');
    lossy = false;
    await engine.flushNow();
    const listed = await service.client({ token: user.token }).song.list.query();
    expect(listed.find((s) => s.id === song.id)?.lyrics).toBe('first line\nsecond\nthird');
    expect(await db.songs.get(song.id)).toMatchObject({ lyrics: 'first line\nsecond\nthird', _dirty: 0 });
    expect(onConflict).not.toHaveBeenCalled();
    engine.stop();
  });

  test('a closed transport refuses to push or pull and the entries stay queued', async () => {
    const user = await service.createUser();
    const a = device(user);
    await a.engine.create(newSong());
    a.transport.close();
    await expect(a.engine.flushNow()).rejects.toThrow('account sync closed');
    expect(await a.outbox.list()).toHaveLength(1);
    await expect(a.transport.pull(null)).rejects.toThrow('account sync closed');
    a.engine.stop();
  });
});

describe('a service that asks for a newer client', () => {
  test('keeps every create queued until a client it takes sends them', async () => {
    const strict = await startTestService({ minClientVersion: '99.0.0' });
    try {
      const user = await strict.createUser();
      const viaClient = (clientHeader: string): SongProcedures => {
        const client = strict.client({ token: user.token, clientHeader });
        return {
          create: (input) => client.song.create.mutate(input),
          update: (input) => client.song.update.mutate(input),
          delete: (input) => client.song.delete.mutate(input),
          listChangedSince: (input) => client.song.listChangedSince.query(input),
        };
      };
      const db = new SyncDatabase(`versari-sync:${user.id}`, freshIndexedDb());
      const store = createSongStore(db);
      const outbox = createOutboxStore(db);
      let procedures = viaClient('desktop/1.0.0 (linux; stable)');
      const transport = createSongTransport({
        procedures: {
          create: (input) => procedures.create(input),
          update: (input) => procedures.update(input),
          delete: (input) => procedures.delete(input),
          listChangedSince: (input) => procedures.listChangedSince(input),
        },
        errorCode,
        invalidate: () => {},
        versionPreferences: () => ({}),
      });
      const onRejected = vi.fn();
      const engine = new EntitySyncEngine({
        entityType: 'song',
        store,
        outbox,
        transport,
        cursorStorage: { load: () => null, save: () => {} },
        debounceMs: 60_000,
        onRejected,
      });
      const songs = [newSong(), newSong()];
      for (const song of songs) await engine.create(song);
      const refusal = await engine.flushNow().catch((error: unknown) => error);
      expect(errorCode(refusal)).toBe('PRECONDITION_REQUIRED');
      expect((await outbox.list()).map((e) => [e.op, e.entityId])).toEqual(
        songs.map((s) => ['create', s.id]),
      );
      expect(await db.songs.where('_dirty').equals(1).count()).toBe(2);
      expect(onRejected).not.toHaveBeenCalled();

      procedures = viaClient('desktop/99.0.0 (linux; stable)');
      await engine.flushNow();
      expect(await outbox.list()).toEqual([]);
      const listed = await strict
        .client({ token: user.token, clientHeader: 'desktop/99.0.0 (linux; stable)' })
        .song.list.query();
      expect(listed.map((s) => s.id).sort()).toEqual(songs.map((s) => s.id).sort());
      engine.stop();
    } finally {
      await strict.stop();
    }
  });
});
