// Songs in Debian's chromium: the real IndexedDB and Web Locks, two pages of one context as two windows, against the
// real stand-in service on loopback.
import type { BrowserContext, Page } from 'playwright-core';
import type { TestUser } from '@versari/service/testing.ts';
import type { SyncAccount } from '@versari/core/storage/openSyncAccount.ts';
import type { EntitySyncEngine } from '@versari/core/sync/engine.ts';
import { describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

/** A harness page signed in as the user, with the account opened and its song sync set up. */
async function openAccount(context: BrowserContext, user: TestUser): Promise<Page> {
  const page = await suite.open(context);
  await page.evaluate(
    async ({ token, accountId }) => {
      const { api, storage, sync } = window.harness;
      api.setAuthToken(token);
      const account = storage.openSyncAccount(accountId);
      await account.lockAcquired;
      const songSync = sync.setUpSongSync(account, { invalidate: () => {} });
      (window as unknown as Record<string, unknown>).songs = { account, engine: songSync.engine };
    },
    { token: user.token, accountId: user.id },
  );
  return page;
}

type SongsHandle = { account: SyncAccount; engine: EntitySyncEngine };

async function serviceLyrics(user: TestUser, id: string): Promise<string | undefined> {
  const songs = await suite.service.client({ token: user.token }).song.list.query();
  return songs.find((song) => song.id === id)?.lyrics;
}

describe('song sync in the browser', () => {
  test('changes made offline go out when the connection returns', async () => {
    const user = await suite.service.createUser();
    const context = await suite.browser.newContext();
    const page = await openAccount(context, user);
    await context.setOffline(true);
    const queued = await page.evaluate(async () => {
      const { account, engine } = (window as unknown as { songs: SongsHandle }).songs;
      const at = new Date().toISOString();
      const song = {
        id: 'song_offline-1',
        title: 'Offline',
        lyrics: 'written on a train',
        createdAt: at,
        updatedAt: at,
        deletedAt: null,
      };
      await engine.create(song);
      const pushed = await engine.flushNow().then(
        () => 'pushed',
        (error: unknown) => (error instanceof Error ? error.message : String(error)),
      );
      return { pushed, outbox: (await account.stores.outboxStore.list()).length };
    });
    expect(queued.pushed).not.toBe('pushed');
    expect(queued.outbox).toBe(1);

    // The window's "online" event starts a cursor pull and a push.
    await context.setOffline(false);
    await page.evaluate(async () => {
      const { account } = (window as unknown as { songs: SongsHandle }).songs;
      // Polled here: the predicate is asynchronous, which waitForFunction would take as truthy at once.
      while (await window.harness.storage.hasUnsyncedChanges(account.db)) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    });
    expect(await serviceLyrics(user, 'song_offline-1')).toBe('written on a train');
    await context.close();
  });

  test('two windows saving while one pushes lose nothing', async () => {
    const user = await suite.service.createUser();
    const context = await suite.browser.newContext();
    const a = await openAccount(context, user);
    const b = await openAccount(context, user);
    await a.evaluate(async () => {
      const { engine } = (window as unknown as { songs: SongsHandle }).songs;
      const at = new Date().toISOString();
      await engine.create({
        id: 'song_shared',
        title: 'Shared',
        lyrics: 'v0',
        createdAt: at,
        updatedAt: at,
        deletedAt: null,
      });
      await engine.flushNow();
    });
    // Window A's push is held on the wire while window B saves.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await a.route('**/api/trpc/song.update**', async (route) => {
      await held;
      await route.continue();
    });
    const pushA = a.evaluate(async () => {
      const { account, engine } = (window as unknown as { songs: SongsHandle }).songs;
      const row = (await account.stores.songStore.get('song_shared'))!;
      await engine.update({ ...row, lyrics: 'from A', updatedAt: new Date().toISOString() });
      await engine.flushNow();
    });
    await a.waitForRequest('**/api/trpc/song.update**');
    const saveB = b.evaluate(async () => {
      const { account, engine } = (window as unknown as { songs: SongsHandle }).songs;
      const row = (await account.stores.songStore.get('song_shared'))!;
      await engine.update({ ...row, lyrics: 'from B', updatedAt: new Date().toISOString() });
    });
    await new Promise((resolve) => setTimeout(resolve, 200));
    release();
    await Promise.all([pushA, saveB]);
    await b.evaluate(async () => {
      const { engine } = (window as unknown as { songs: SongsHandle }).songs;
      await engine.flushNow();
    });
    expect(await serviceLyrics(user, 'song_shared')).toBe('from B');
    const left = await b.evaluate(async () => {
      const { account } = (window as unknown as { songs: SongsHandle }).songs;
      return {
        outbox: (await account.stores.outboxStore.list()).length,
        row: await account.db.songs.get('song_shared'),
      };
    });
    expect(left.outbox).toBe(0);
    expect(left.row).toMatchObject({ lyrics: 'from B', _dirty: 0 });
    await context.close();
  });

  test('the song hook lists what is created and shows what waits in the outbox', async () => {
    const user = await suite.service.createUser();
    const context = await suite.browser.newContext();
    const page = await suite.open(context);
    const seen = await page.evaluate(
      async ({ token, accountId }) => {
        const { api, storage } = window.harness;
        api.setAuthToken(token);
        const account = storage.openSyncAccount(accountId);
        await account.lockAcquired;
        const view = window.harness.mountSongSync(account);
        const until = async (check: () => boolean) => {
          while (!check()) await new Promise((resolve) => setTimeout(resolve, 20));
        };
        await until(() => view.hook()?.isLoading === false);
        const song = await view.hook()!.createSong({ title: 'Listed', lyrics: 'la' });
        await until(() => view.hook()!.songs.some((s) => s.id === song.id));
        await view.hook()!.updateSong(song.id, { lyrics: 'la la' });
        await until(() => view.hook()!.isSyncPending(song.id));
        const pending = view.hook()!.isSyncPending(song.id);
        const lyrics = view.hook()!.getSong(song.id)?.lyrics;
        view.unmount();
        return { pending, lyrics };
      },
      { token: user.token, accountId: user.id },
    );
    expect(seen).toEqual({ pending: true, lyrics: 'la la' });
    await context.close();
  });
});
