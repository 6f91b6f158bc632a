// @vitest-environment happy-dom
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import Dexie from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, beforeAll, describe, expect, onTestFinished, test, vi } from 'vitest';

import { serviceErrorCode } from '../api/errors';
import { setNotificationHandler } from '../shell/toasts/notify';
import { openSyncAccount, type SyncAccount } from '../storage/openSyncAccount';
import { SONG_DISK_FULL } from '../storage/diskFull';
import { freshIndexedDb, fullDisk } from '../storage/testing';
import { saveStateText } from '../editor/EditorStatus';
import { AccountSyncProvider } from './AccountSyncProvider';
import type { SongProcedures } from './songTransport';
import { conflictMessage, heldMessage, setUpSongSync, useSongSync } from './useSongSync';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());

function proceduresFor(user: TestUser): SongProcedures {
  const client = service.client({ token: user.token });
  return {
    create: (input) => client.song.create.mutate(input),
    update: (input) => client.song.update.mutate(input),
    delete: (input) => client.song.delete.mutate(input),
    listChangedSince: (input) => client.song.listChangedSince.query(input),
  };
}

type Hook = ReturnType<typeof useSongSync>;

async function mount(user: TestUser, account: SyncAccount, procedures = proceduresFor(user)) {
  const hook: { current?: Hook } = {};
  function Probe() {
    hook.current = useSongSync({
      procedures,
      invalidate: () => {},
      versionPreferences: () => null,
      purgeRecordings: async () => {},
    });
    return null;
  }
  const wrap = (node: ReactNode) => (
    <QueryClientProvider client={new QueryClient()}>
      <AccountSyncProvider account={account}>{node}</AccountSyncProvider>
    </QueryClientProvider>
  );
  const root = createRoot(document.createElement('div'));
  await act(async () => root.render(wrap(<Probe />)));
  await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
  return { hook: () => hook.current!, unmount: () => act(() => root.unmount()) };
}

function captureToasts() {
  const toasts: [string, string][] = [];
  const stop = setNotificationHandler((kind, message) => void toasts.push([kind, message]));
  return { toasts, stop };
}

test('a new song is pushed at once; an unknown id cannot be updated', async () => {
  const user = await service.createUser();
  const account = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
  const view = await mount(user, account);
  let created!: Awaited<ReturnType<Hook['createSong']>>;
  await act(async () => {
    created = await view
      .hook()
      .createSong({ title: 'Morning', lyrics: 'coffee', bpm: 0, projectId: undefined });
  });
  expect(created).toMatchObject({ title: 'Morning', bpm: 0, projectIds: [] });
  expect(created.id).toMatch(/^song_[0-9a-f-]{36}$/);
  expect('_initialProjectId' in created).toBe(false);
  const listed = await service.client({ token: user.token }).song.list.query();
  expect(listed.map((s) => s.id)).toEqual([created.id]);
  expect(await account.stores.songStore.list()).toMatchObject([{ id: created.id, lyrics: 'coffee' }]);
  expect(await account.db.outbox.count()).toBe(0);
  await expect(view.hook().updateSong('song_nowhere', { lyrics: 'x' })).rejects.toThrow(
    'Song not found locally',
  );
  await view.unmount();
  await account.close();
});

test('a create the service refuses at once rejects with its code and leaves nothing behind', async () => {
  const user = await service.createUser();
  const account = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
  const view = await mount(user, account);
  const { toasts, stop } = captureToasts();
  let failure: unknown;
  await act(async () => {
    failure = await view
      .hook()
      .createSong({ title: 'x'.repeat(1001), lyrics: '' })
      .catch((error: unknown) => error);
  });
  expect(serviceErrorCode(failure)).toBe('BAD_REQUEST');
  expect(await account.db.songs.count()).toBe(0);
  expect(await account.db.outbox.count()).toBe(0);
  expect(toasts).toHaveLength(1);
  expect(toasts[0]![0]).toBe('info');
  stop();
  await view.unmount();
  await account.close();
});

test('a stale edit from this device shows the changed-elsewhere toast once both edits are kept', async () => {
  const user = await service.createUser();
  const other = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
  const elsewhere = setUpSongSync(other, {
    procedures: proceduresFor(user),
    invalidate: () => {},
    versionPreferences: () => null,
  });
  const account = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
  const view = await mount(user, account);
  let id = '';
  await act(async () => {
    id = (await view.hook().createSong({ title: 'Shared', lyrics: 'v0' })).id;
  });
  await elsewhere.engine.reconcile({ full: true });
  const row = (await other.stores.songStore.get(id))!;
  await elsewhere.engine.update({ ...row, lyrics: 'from elsewhere', updatedAt: new Date().toISOString() });
  await elsewhere.engine.flushNow();

  const { toasts, stop } = captureToasts();
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 5));
    await view.hook().updateSong(id, { lyrics: 'from here' });
    await account.engines.get('song')!.flushNow();
  });
  expect(toasts).toContainEqual(['info', conflictMessage('Shared')]);
  expect(conflictMessage('Shared')).toBe(
    '"Shared" changed elsewhere — both edits were saved. Open Version History to compare.',
  );
  stop();
  elsewhere.close();
  await view.unmount();
  await Promise.all([account.close(), other.close()]);
});

test('a refused update or delete shows the service message as an info toast and keeps the text here', async () => {
  const user = await service.createUser();
  const account = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
  const sync = setUpSongSync(account, {
    procedures: proceduresFor(user),
    invalidate: () => {},
    versionPreferences: () => null,
    purgeRecordings: async () => {},
  });
  await sync.engine.start();
  const at = new Date().toISOString();
  const song = {
    id: 'song_refused-update',
    title: 'Fine',
    lyrics: 'v0',
    createdAt: at,
    updatedAt: at,
    deletedAt: null,
  };
  await sync.engine.create(song);
  await sync.engine.flushNow();
  // An id the service cannot take, as an older version may have left one on the device.
  const oddId = `song_${'x'.repeat(200)}`;
  await account.stores.songStore.put({ ...song, id: oddId }, 'sync');

  const { toasts, stop } = captureToasts();
  const stored = (await account.stores.songStore.get(song.id))!;
  await sync.engine.update({ ...stored, title: 'x'.repeat(1001), updatedAt: new Date().toISOString() });
  await sync.engine.delete(oddId);
  const result = await sync.engine.flushNow();
  expect(result?.rejected.map((r) => r.entityId)).toEqual([song.id, oddId]);
  expect(toasts).toEqual(result!.rejected.map((r) => ['info', r.message]));
  expect(toasts.every(([, message]) => message.length > 0)).toBe(true);
  expect((await account.stores.songStore.get(song.id))?.title).toBe('x'.repeat(1001));
  stop();
  sync.close();
  await account.close();
});

test('a new song too large for the service stays here and is told once by its title and the reason', async () => {
  const user = await service.createUser();
  const account = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
  const view = await mount(user, account);
  const { toasts, stop } = captureToasts();
  let id = '';
  await act(async () => {
    id = (await view.hook().createSong({ title: 'Epic', lyrics: 'la '.repeat(3 * 1024 * 1024) })).id;
  });
  await act(async () => {
    await view.hook().updateSong(id, { lyrics: 'la '.repeat(3 * 1024 * 1024 + 1) });
    await account.engines.get('song')!.flushNow();
  });
  expect(toasts).toEqual([['syncError', '“Epic” could not be sent: too large for the service']]);
  expect(heldMessage('Epic', 'too large for the service')).toBe(
    '“Epic” could not be sent: too large for the service',
  );
  expect(await account.db.outbox.toArray()).toMatchObject([
    { entityId: id, op: 'create', heldReason: 'too large for the service' },
  ]);

  expect((await account.stores.songStore.list()).map((song) => song.title)).toEqual(['Epic']);
  expect(await service.client({ token: user.token }).song.list.query()).toEqual([]);
  stop();
  await view.unmount();
  await account.close();
}, 30_000);

test('an edit on a full disk says so and reaches the service; "Saved" waits for the service', async () => {
  // The status reads the outbox by a live query, which runs only where Dexie finds an IndexedDB of its own; the
  // database still has a private one.
  const { indexedDB, IDBKeyRange: keyRange } = Dexie.dependencies;
  Object.assign(Dexie.dependencies, { indexedDB: new IDBFactory(), IDBKeyRange });
  onTestFinished(() => void Object.assign(Dexie.dependencies, { indexedDB, IDBKeyRange: keyRange }));
  const user = await service.createUser();
  const disk = fullDisk();
  const account = openSyncAccount(user.id, { dexieOptions: disk.dexie, locks: null });
  const real = proceduresFor(user);
  let letThrough: () => void = () => {};
  let answer = Promise.resolve();
  const view = await mount(user, account, {
    ...real,
    update: async (input) => {
      await answer;
      return real.update(input);
    },
  });
  const lyricsOnService = async () =>
    (await service.client({ token: user.token }).song.list.query()).map((song) => song.lyrics);
  let id = '';
  await act(async () => {
    id = (await view.hook().createSong({ title: 'Full', lyrics: 'stored' })).id;
  });
  // The editor's status line after a save of the song: the failure's text, or what is still to be sent.
  const status = (failure: unknown) =>
    saveStateText({
      isDraft: false,
      dirty: false,
      isSaving: false,
      failure: failure instanceof Error ? failure.message : null,
      isSyncPending: view.hook().isSyncPending(id),
    });

  disk.fill('transaction abort');
  let failure: unknown = null;
  await act(async () => {
    failure = await view
      .hook()
      .updateSong(id, { lyrics: 'typed on a full disk' })
      .catch((error: unknown) => error);
  });
  expect(status(failure)).toBe(`Not saved: ${SONG_DISK_FULL}`);
  await act(() => account.engines.get('song')!.flushNow());
  expect(await lyricsOnService()).toEqual(['typed on a full disk']);

  // Room again, and the service slow to answer: the saved edit is not "Saved" until the service holds it.
  disk.free();
  answer = new Promise((resolve) => (letThrough = resolve));
  await act(async () => {
    failure = await view
      .hook()
      .updateSong(id, { lyrics: 'and once more' })
      .catch((error: unknown) => error);
    expect(status(failure)).toBe('Saved · syncing…');
  });
  const pushed = act(() => account.engines.get('song')!.flushNow());
  expect(status(failure)).toBe('Saved · syncing…');
  letThrough();
  await pushed;
  await vi.waitFor(() => expect(status(failure)).toBe('Saved'));
  expect(await lyricsOnService()).toEqual(['and once more']);
  await view.unmount();
  await account.close();
});

describe('the service watch', () => {
  const quick = { probeEveryMs: 50, pullEveryMs: 100 };
  // Bounds a hang only.
  const within = { timeout: 30_000 };

  test('a song saved on another device reaches this one by the next pull, with nothing asked', async () => {
    const user = await service.createUser();
    // Two devices: each its own database and its own pull cursor.
    const devices = [0, 1].map((): SyncAccount => {
      let cursor: string | null = null;
      return {
        ...openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null }),
        songCursorStorage: { load: () => cursor, save: (text) => void (cursor = text) },
      };
    });
    const [a, b] = devices.map((account) =>
      setUpSongSync(account, {
        procedures: proceduresFor(user),
        invalidate: () => {},
        versionPreferences: () => null,
        watch: quick,
      }),
    ) as [ReturnType<typeof setUpSongSync>, ReturnType<typeof setUpSongSync>];
    const at = new Date().toISOString();
    const song = {
      id: 'song_watched',
      title: 'Watched',
      lyrics: 'one',
      createdAt: at,
      updatedAt: at,
      deletedAt: null,
    };
    await a.engine.create(song);
    await a.engine.flushNow();
    await vi.waitFor(
      async () => expect(await devices[1]!.stores.songStore.get(song.id)).toMatchObject({ lyrics: 'one' }),
      within,
    );
    await a.engine.update({ ...song, lyrics: 'one\ntwo', updatedAt: new Date().toISOString() });
    await a.engine.flushNow();
    await vi.waitFor(
      async () =>
        expect(await devices[1]!.db.songs.get(song.id)).toMatchObject({
          lyrics: 'one\ntwo',
          _dirty: 0,
        }),
      within,
    );
    a.close();
    b.close();
    await Promise.all(devices.map((account) => account.close()));
  });

  test('an unreachable service is probed; once it answers, what waits is pushed without waiting out the backoff', async () => {
    const user = await service.createUser();
    const real = proceduresFor(user);
    let down = true;
    const unlessDown =
      <A, R>(call: (input: A) => Promise<R>) =>
      (input: A) =>
        down ? Promise.reject(new TypeError('Load failed')) : call(input);
    const probes: boolean[] = [];
    const account = openSyncAccount(user.id, { dexieOptions: freshIndexedDb(), locks: null });
    const sync = setUpSongSync(account, {
      procedures: {
        create: unlessDown(real.create),
        update: unlessDown(real.update),
        delete: unlessDown(real.delete),
        listChangedSince: unlessDown(real.listChangedSince),
      },
      invalidate: () => {},
      versionPreferences: () => null,
      // A backoff far longer than the test may run: only the probe can end the wait.
      retry: { firstMs: 600_000, maxMs: 600_000 },
      watch: {
        ...quick,
        probe: async () => (probes.push(!down), !down),
      },
    });
    const at = new Date().toISOString();
    await sync.engine.create({
      id: 'song_offline',
      title: 'Offline',
      lyrics: 'kept',
      createdAt: at,
      updatedAt: at,
      deletedAt: null,
    });
    await sync.engine.flushNow().catch(() => null);
    await vi.waitFor(() => expect(probes.length).toBeGreaterThanOrEqual(2), within);
    expect(probes.every((up) => !up)).toBe(true);
    down = false;
    await vi.waitFor(
      async () =>
        expect((await service.client({ token: user.token }).song.list.query()).map((s) => s.lyrics)).toEqual([
          'kept',
        ]),
      within,
    );
    sync.close();
    await account.close();
  });
});
