// Random cycles of typing, going offline, reloading and closing windows: two pages of one chromium context (one
// IndexedDB, shared Web Locks, as two windows of the application) on one account of the real local service. Every
// edit adds a token of its own to a song; at the end, with the connection back and the outbox drained, every token
// must be in the service's copy and in the local one. Fixed seed, bounded time. Prints the lost edits.
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';

import { startTestService, type TestUser } from '@versari/service/testing.ts';
import type { BrowserContext, Page, Route } from 'playwright-core';

import { launchChromium, servePage } from './browser-page';

import type {} from './cycles-page/main';

const CYCLES = Number(process.env.VERSARI_SYNC_CYCLES ?? 1000);
const SEED = Number(process.env.VERSARI_SYNC_SEED ?? 20261216);
/** New cycles stop being started after this; the drain and the check follow. */
const BUDGET_MS = 10 * 60_000;
const DRAIN_MS = 60_000;
/** How long an edit may take to reach the device's database before its window can be closed on it. */
const LOCAL_WRITE_MS = 250;

/** mulberry32: small, fast and the same sequence for the same seed everywhere. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const configFile = fileURLToPath(new URL('./cycles-page/vite.config.ts', import.meta.url));
const site = await servePage(configFile, 'cycles');
const siteUrl = `${site.url}/`;
const service = await startTestService();
const browser = await launchChromium();

/** A window with the account open and its song sync running, as the application sets it up. */
async function openWindow(context: BrowserContext, user: TestUser): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript((url) => {
    (globalThis as { __VERSARI_CONFIG__?: unknown }).__VERSARI_CONFIG__ = { apiBaseUrl: url };
  }, service.url);
  await page.goto(siteUrl);
  await setUp(page, user);
  return page;
}

async function setUp(page: Page, user: TestUser): Promise<void> {
  await page.locator('#root[data-ready="true"]').waitFor({ state: 'attached' });
  await page.evaluate(({ token, accountId }) => window.cycles.open(token, accountId), {
    token: user.token,
    accountId: user.id,
  });
}

/**
 * Only the service goes away, as on a lost connection: the page's own files come from the application. Coming back
 * is announced to the pages as the browser does, by the window's "online" event.
 */
const serviceCalls = (url: URL) => url.origin === new URL(service.url).origin;
const cutOff = (route: Route) => route.abort('internetdisconnected');
async function setOffline(
  context: BrowserContext,
  windows: (Page | null)[],
  offline: boolean,
): Promise<void> {
  if (offline) {
    await context.route(serviceCalls, cutOff);
    return;
  }
  await context.unroute(serviceCalls, cutOff);
  for (const page of windows) await page?.evaluate(() => window.dispatchEvent(new Event('online')));
}

const rand = random(SEED);

try {
  const user = await service.createUser();
  const context = await browser.newContext();
  const windows: (Page | null)[] = [await openWindow(context, user), await openWindow(context, user)];
  const typed = new Map<string, { token: string; cycle: number }[]>();
  const log: string[] = [];
  const counts = { edits: 0, creates: 0, late: 0, offline: 0, online: 0, reloads: 0, closes: 0, opens: 0 };
  let offline = false;
  let songCount = 0;
  const started = performance.now();
  let cycle = 0;

  for (; cycle < CYCLES && performance.now() - started < BUDGET_MS; cycle += 1) {
    const w = rand() < 0.5 ? 0 : 1;
    const roll = rand();
    let page = windows[w];
    if (!page) {
      // A closed window comes back before anything else happens in it.
      windows[w] = page = await openWindow(context, user);
      counts.opens += 1;
      log.push(`${cycle}: open ${w}`);
      continue;
    }
    if (roll < 0.6) {
      const create = songCount === 0 || rand() < 0.15;
      const songId = create
        ? `song_cycle-${(songCount += 1)}`
        : `song_cycle-${1 + Math.floor(rand() * songCount)}`;
      const token = `t${cycle}`;
      const list = typed.get(songId) ?? [];
      list.push({ token, cycle });
      typed.set(songId, list);
      const stored = await page.evaluate((a) => window.cycles.edit(a.songId, a.token, a.waitMs), {
        songId,
        token,
        waitMs: LOCAL_WRITE_MS,
      });
      counts[create && list.length === 1 ? 'creates' : 'edits'] += 1;
      if (!stored) counts.late += 1;
      log.push(
        `${cycle}: ${create ? 'create' : 'edit'} ${songId} ${token} in ${w}${stored ? '' : ' (not stored yet)'}`,
      );
      // Sometimes a pause long enough for the debounced push.
      if (rand() < 0.05) await page.waitForTimeout(1600);
    } else if (roll < 0.72) {
      offline = !offline;
      await setOffline(context, windows, offline);
      counts[offline ? 'offline' : 'online'] += 1;
      log.push(`${cycle}: ${offline ? 'offline' : 'online'}`);
    } else if (roll < 0.86) {
      await page.reload();
      await setUp(page, user);
      counts.reloads += 1;
      log.push(`${cycle}: reload ${w}`);
    } else {
      await page.close({ runBeforeUnload: true });
      await page.waitForEvent('close');
      windows[w] = null;
      counts.closes += 1;
      log.push(`${cycle}: close ${w}`);
    }
  }
  const cyclesMs = performance.now() - started;

  // Back online with both windows open; the outbox drains and a full pull settles the local copy.
  if (offline) await setOffline(context, windows, false);
  for (let w = 0; w < windows.length; w += 1) windows[w] ??= await openWindow(context, user);
  const first = windows[0]!;
  const drained = await first.evaluate((ms) => window.cycles.drain(ms), DRAIN_MS);
  const local = new Map(await first.evaluate(() => window.cycles.lyrics()));
  const remote = new Map(
    (await service.client({ token: user.token }).song.list.query()).map((song) => [
      song.id,
      song.lyrics ?? '',
    ]),
  );

  const lost: string[] = [];
  let lostLocally = 0;
  for (const [songId, tokens] of typed) {
    const there = new Set((remote.get(songId) ?? '').split('\n'));
    const here = new Set((local.get(songId) ?? '').split('\n'));
    for (const { token, cycle: at } of tokens) {
      if (!there.has(token)) lost.push(`${songId} ${token} (cycle ${at})`);
      if (!here.has(token)) lostLocally += 1;
    }
  }
  const typedCount = [...typed.values()].reduce((n, tokens) => n + tokens.length, 0);
  console.log(
    `cycles=${cycle} seed=${SEED} songs=${songCount} edits_typed=${typedCount} creates=${counts.creates} ` +
      `not_stored_within_${LOCAL_WRITE_MS}ms=${counts.late} offline=${counts.offline} online=${counts.online} ` +
      `reloads=${counts.reloads} closes=${counts.closes} reopens=${counts.opens}`,
  );
  console.log(
    `cycles_ms=${cyclesMs.toFixed(0)} drained=${drained} lost_locally=${lostLocally} ` +
      `lost_edits=${lost.length} ${lost.length === 0 && lostLocally === 0 && drained ? 'ok' : 'LOST'}`,
  );
  console.log(`lost edits: ${lost.length}`);
  if (lost.length > 0 || !drained) {
    console.log('lost tokens:');
    for (const line of lost) console.log(`  ${line}`);
    const songIds = new Set(lost.map((line) => line.split(' ')[0]!));
    if (!drained)
      console.log(`  still queued: ${JSON.stringify(await first.evaluate(() => window.cycles.queued()))}`);
    for (const songId of songIds) {
      const stored = await first.evaluate((id) => window.cycles.inspect(id), songId);
      const versions = service.rows(
        'SELECT reason, substr(lyrics, -12) AS tail, content_updated_at, saved_at FROM song_versions WHERE song_id = ?',
        songId,
      );
      const row = service.rows(
        'SELECT substr(lyrics, -12) AS tail, updated_at FROM songs WHERE id = ?',
        songId,
      );
      console.log(`  ${songId}: here ${JSON.stringify(stored)}`);
      console.log(`  ${songId}: service ${JSON.stringify(row)} versions ${JSON.stringify(versions)}`);
    }
    console.log('sequence:');
    for (const line of log) console.log(`  ${line}`);
  }
  await context.close();
  if (lost.length > 0 || lostLocally > 0 || !drained) process.exitCode = 1;
  if (process.env.VERSARI_SYNC_CYCLES_LOG) console.log(log.join('\n'));
} finally {
  await browser.close();
  await site.close();
  await service.stop();
}
