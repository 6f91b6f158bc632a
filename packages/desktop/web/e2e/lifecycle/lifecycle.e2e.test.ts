// The account lifecycle in Debian's chromium: the real gate, IndexedDB and Web Locks, two pages of one context as
// two windows, against the stand-in service on loopback.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { startTestService, testClock, type TestService, type TestUser } from '@versari/service/testing.ts';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { launchChromium, serveDist } from '../../tests/browser';
import type {} from './main';

let browser: Browser;
let site: { url: string; close(): Promise<void> };
let outDir: string;
let service: TestService;

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), 'versari-lifecycle-'));
  await build({ configFile: fileURLToPath(new URL('./vite.config.ts', import.meta.url)), build: { outDir } });
  [site, service, browser] = await Promise.all([serveDist(outDir), startTestService(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await Promise.all([site?.close(), service?.stop()]);
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

async function openWindow(
  context: BrowserContext,
  user: TestUser,
  extra = '',
  serviceUrl = service.url,
): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, serviceUrl);
  await page.goto(
    `${site.url}/?account=${encodeURIComponent(user.id)}&token=${encodeURIComponent(user.token)}${extra}`,
  );
  await page.getByText(`ready:${user.id}`).waitFor();
  return page;
}

const databaseNames = (page: Page) =>
  page.evaluate(async () => (await indexedDB.databases()).map((info) => info.name ?? ''));

async function serviceLyrics(user: TestUser, id: string): Promise<string | undefined> {
  const songs = await service.client({ token: user.token }).song.list.query();
  return songs.find((song) => song.id === id)?.lyrics;
}

describe('account lifecycle in the browser', () => {
  test('an edit followed at once by sign-out reaches the service; the database is deleted', async () => {
    const user = await service.createUser();
    const context = await browser.newContext();
    const page = await openWindow(context, user);
    await page.evaluate(() => window.lifecycle.save('song_quick', 'just written'));
    await page.click('#sign-out');
    await page.locator('#signed-out').waitFor();
    expect(await serviceLyrics(user, 'song_quick')).toBe('just written');
    expect(await databaseNames(page)).not.toContain(`versari-sync:${user.id}`);
    await context.close();
  });

  test('a service that does not answer within 5 s: database and outbox kept; the next sign-in pushes', async () => {
    const user = await service.createUser();
    const context = await browser.newContext();
    // Song pushes hang past the sign-out's budget and then fail; pulls answer, so a cursor is stored.
    const pushes = (url: URL) => /\/api\/trpc\/[^?]*song\.(create|update|delete)/.test(url.href);
    await context.route(pushes, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 6000));
      await route.abort().catch(() => {});
    });
    const page = await openWindow(context, user);
    await page.evaluate(() => window.lifecycle.save('song_held', 'kept on the device'));
    const cursorName = `versari_song_sync_cursor:${user.id}`;
    await expect.poll(() => page.evaluate((name) => localStorage.getItem(name), cursorName)).not.toBeNull();
    await page.click('#sign-out');
    await page.locator('#signed-out').waitFor({ timeout: 15_000 });
    expect(await databaseNames(page)).toContain(`versari-sync:${user.id}`);
    // Kept with the database, so the next sign-in pulls only what changed since.
    expect(await page.evaluate((name) => localStorage.getItem(name), cursorName)).not.toBeNull();
    expect(await serviceLyrics(user, 'song_held')).toBeUndefined();
    await context.unroute(pushes);
    await page.reload();
    await page.getByText(`ready:${user.id}`).waitFor();
    await expect.poll(() => serviceLyrics(user, 'song_held'), { timeout: 15_000 }).toBe('kept on the device');
    await context.close();
  });

  test('sign-out while a second window shows the account keeps the database; that window works on', async () => {
    const user = await service.createUser();
    const context = await browser.newContext();
    const first = await openWindow(context, user);
    const second = await openWindow(context, user);
    await first.click('#sign-out');
    await first.locator('#signed-out').waitFor();
    expect(await databaseNames(first)).toContain(`versari-sync:${user.id}`);
    await second.evaluate(() => window.lifecycle.save('song_later', 'still here'));
    await expect.poll(() => serviceLyrics(user, 'song_later'), { timeout: 10_000 }).toBe('still here');
    await context.close();
  });

  test('a wipe in one window clears the account in the other, and leaves other accounts alone', async () => {
    const alice = await service.createUser();
    const bob = await service.createUser();
    const context = await browser.newContext();
    const first = await openWindow(context, alice);
    const second = await openWindow(context, alice);
    const other = await openWindow(context, bob);
    await first.evaluate((id) => {
      localStorage.setItem(`versari_goals_stats:${id}`, '{}');
      sessionStorage.setItem(`versari.emailVerifyBanner.dismissed:${id}`, '1');
    }, alice.id);
    // Bob's own data, the installation's unscoped names and a quarantined change belong to no one being wiped.
    const bobKeys = [`versari_goals_stats:${bob.id}`, `versari_last_song_id:${bob.id}`];
    const unscoped = ['vr_remember_me', 'versari_licenses_cache', 'versari_legacy_device_data_taker'];
    await first.evaluate(
      async ({ keys }) => {
        for (const key of keys) localStorage.setItem(key, '"kept"');
        await new Promise<void>((resolve, reject) => {
          const open = indexedDB.open('versari-sync-quarantine', 10);
          open.onupgradeneeded = () => {
            const store = open.result.createObjectStore('records', { keyPath: 'key' });
            store.createIndex('[entityType+entityId]', ['entityType', 'entityId']);
            store.createIndex('stranded', 'stranded');
          };
          open.onsuccess = () => {
            const tx = open.result.transaction('records', 'readwrite');
            tx.objectStore('records').put({
              key: 'legacy:song:song_q:row',
              entityType: 'song',
              entityId: 'song_q',
            });
            tx.oncomplete = () => {
              open.result.close();
              resolve();
            };
            tx.onerror = () => reject(tx.error);
          };
          open.onerror = () => reject(open.error);
        });
      },
      { keys: [...bobKeys, ...unscoped] },
    );
    await first.evaluate(async () => {
      await window.lifecycle.save('song_alice_take', 'with a take');
      await window.lifecycle.record('song_alice_take');
    });
    await other.evaluate(async () => {
      await window.lifecycle.save('song_bob_take', 'his take');
      await window.lifecycle.record('song_bob_take');
    });
    await first.click('#wipe');
    await first.locator('#signed-out').waitFor();
    await second.getByText('Local data cleared').waitFor();
    await expect(second.getByRole('button', { name: 'Reload' }).isVisible()).resolves.toBe(true);
    const names = await databaseNames(first);
    expect(names).not.toContain(`versari-sync:${alice.id}`);
    expect(names).toContain(`versari-sync:${bob.id}`);
    const left = await first.evaluate(() => ({
      local: Object.keys(localStorage),
      session: Object.keys(sessionStorage),
    }));
    expect([...left.local, ...left.session].filter((key) => key.endsWith(alice.id))).toEqual([]);
    expect(left.local).toEqual(expect.arrayContaining([...bobKeys, ...unscoped]));
    const recordings = await other.evaluate(async () => ({
      alice: await window.lifecycle.recordingCount('song_alice_take'),
      bob: await window.lifecycle.recordingCount('song_bob_take'),
    }));
    expect(recordings).toEqual({ alice: 0, bob: 1 });
    expect(names).toContain('versari-sync-quarantine');
    const quarantined = await first.evaluate(
      () =>
        new Promise<number>((resolve, reject) => {
          const open = indexedDB.open('versari-sync-quarantine');
          open.onsuccess = () => {
            const count = open.result.transaction('records').objectStore('records').count();
            count.onsuccess = () => {
              open.result.close();
              resolve(count.result);
            };
          };
          open.onerror = () => reject(open.error);
        }),
    );
    expect(quarantined).toBe(1);
    await other.getByText(`ready:${bob.id}`).waitFor();
    await context.close();
  });

  test('without Web Locks the application opens and a sign-out keeps the data', async () => {
    const user = await service.createUser();
    const context = await browser.newContext();
    const page = await openWindow(context, user, '&nolocks=1');
    await page.click('#sign-out');
    await page.locator('#signed-out').waitFor();
    expect(await databaseNames(page)).toContain(`versari-sync:${user.id}`);
    await context.close();
  });
});

/** The account's song rows and outbox entries as IndexedDB holds them. */
const storedSync = (page: Page, accountId: string) =>
  page.evaluate(
    (name) =>
      new Promise<{
        songs: { id: string; lyrics: string; _dirty: number }[];
        outbox: { entityId: string }[];
      }>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction(['songs', 'outbox']);
          const songs = tx.objectStore('songs').getAll();
          const outbox = tx.objectStore('outbox').getAll();
          tx.oncomplete = () => {
            resolve({ songs: songs.result, outbox: outbox.result });
            db.close();
          };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      }),
    `versari-sync:${accountId}`,
  );

describe('pushes that get no answer', () => {
  test("a push the service never answers holds up no other window's save, and the save outlives its window", async () => {
    const user = await service.createUser();
    const context = await browser.newContext();
    const first = await openWindow(context, user);
    const second = await openWindow(context, user);
    // The service takes the song calls and never answers them.
    let unanswered = 0;
    await context.route('**/api/trpc/song.*', () => void (unanswered += 1));
    await first.evaluate(() => window.lifecycle.save('song_first', 'sent into silence'));
    await expect.poll(() => unanswered, { timeout: 15_000 }).toBeGreaterThan(0);

    const saveMs = await second.evaluate(async () => {
      const started = performance.now();
      const saved = window.lifecycle.save('song_second', 'written meanwhile').then(() => true);
      const done = await Promise.race([
        saved,
        new Promise((resolve) => setTimeout(() => resolve(false), 5000)),
      ]);
      return done ? performance.now() - started : Infinity;
    });
    expect(saveMs).toBeLessThan(100);
    await second.close();
    const stored = await storedSync(first, user.id);
    expect(stored.songs).toContainEqual(
      expect.objectContaining({ id: 'song_second', lyrics: 'written meanwhile', _dirty: 1 }),
    );
    expect(stored.outbox.map((entry) => entry.entityId)).toContain('song_second');
    await context.close();
  });

  test('a change made while the service is stopped goes out once it runs again, without another edit', async () => {
    const folder = await mkdtemp(join(tmpdir(), 'versari-restart-'));
    const databasePath = join(folder, 'service.sqlite');
    let own = await startTestService({ databasePath });
    const port = Number(new URL(own.url).port);
    try {
      const user = await own.createUser();
      const context = await browser.newContext();
      const page = await openWindow(context, user, '', own.url);
      await own.stop();
      const refused = page.waitForEvent('requestfailed', (request) => request.url().includes('song.create'));
      await page.evaluate(() => window.lifecycle.save('song_away', 'written while it was away'));
      await refused;
      own = await startTestService({ databasePath, port });
      const lyrics = async () =>
        (await own.client({ token: user.token }).song.list.query()).find((song) => song.id === 'song_away')
          ?.lyrics;
      await expect.poll(lyrics, { timeout: 30_000 }).toBe('written while it was away');
      await expect.poll(async () => (await storedSync(page, user.id)).outbox).toEqual([]);
      await context.close();
    } finally {
      await own.stop();
      await rm(folder, { recursive: true, force: true });
    }
  });
});

describe('legacy data across reloads', () => {
  test('held open by an older window, reloaded at several moments: nothing lost, the own changes adopted once', async () => {
    // A service whose clock stands still: the sign-in at T, the preparation an hour later on its clock.
    const clock = testClock();
    const signedInAt = clock.now();
    const clocked = await startTestService({ clock });
    try {
      const user = await clocked.createUser();
      clock.advance(60 * 60_000);
      const context = await browser.newContext();
      const older = await context.newPage();
      await older.goto(`${site.url}/`);
      await older.locator('#root[data-legacy="true"]').waitFor({ state: 'attached' });
      // Device times: the page's clock is converted through the service's, so only the distances matter.
      const deviceNow = Date.now();
      const serverNow = clock.now();
      await older.evaluate((times) => window.legacy.seed(times), {
        alphaQueuedAt: new Date(deviceNow - (serverNow - signedInAt) - 60 * 60_000).toISOString(),
        gammaQueuedAt: new Date(deviceNow - (serverNow - signedInAt) + 10 * 60_000).toISOString(),
      });

      const app = await context.newPage();
      await app.addInitScript((url) => {
        (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
      }, clocked.url);
      const address = `${site.url}/?account=${encodeURIComponent(user.id)}&token=${encodeURIComponent(user.token)}`;
      // Reloads while the migration waits for the older window, at different points of the preparation.
      for (const delay of [0, 300, 1500]) {
        await app.goto(address);
        await app.waitForTimeout(delay);
      }
      await app.goto(address);
      await app.getByText(`ready:${user.id}`).waitFor({ timeout: 20_000 });
      // The older window saves once more after the migration gave up waiting for it, then closes: nothing this
      // page left behind may delete the database with that save in it.
      await older.evaluate(
        (at) => window.legacy.create('song_delta', at),
        new Date(deviceNow - (serverNow - signedInAt) + 20 * 60_000).toISOString(),
      );
      await older.evaluate(() => window.legacy.close());
      await app.reload();
      await app.getByText(`ready:${user.id}`).waitFor({ timeout: 20_000 });

      await expect
        .poll(
          async () => (await clocked.client({ token: user.token }).song.list.query()).map((s) => s.id).sort(),
          {
            timeout: 15_000,
          },
        )
        .toEqual(['song_delta', 'song_gamma']);
      const state = await app.evaluate(async (accountId) => {
        const read = <T>(name: string, store: string) =>
          new Promise<T[]>((resolve, reject) => {
            const open = indexedDB.open(name);
            open.onsuccess = () => {
              const db = open.result;
              const all = db.transaction(store).objectStore(store).getAll();
              all.onsuccess = () => {
                resolve(all.result as T[]);
                db.close();
              };
              all.onerror = () => reject(all.error);
            };
            open.onerror = () => reject(open.error);
          });
        const names = (await indexedDB.databases()).map((info) => info.name);
        const records = await read<{ entityId: string; stranded?: string }>(
          'versari-sync-quarantine',
          'records',
        );
        const marks = await read<{ key: string }>(`versari-sync:${accountId}`, 'adoptions');
        return {
          legacyGone: !names.includes('versari-sync'),
          quarantine: records.map((r) => [r.entityId, r.stranded ?? 'waiting']).sort(),
          marks: marks.length,
        };
      }, user.id);
      expect(state).toEqual({
        legacyGone: true,
        quarantine: [
          ['song_alpha', 'queued-before-session'],
          ['song_beta', 'no-op'],
        ],
        marks: 2,
      });
      await context.close();
    } finally {
      await clocked.stop();
    }
  });
});
