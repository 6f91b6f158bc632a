// A push cut off by the service dying (SIGKILL) half way through 500 updates, sent again once the service is back on
// the same database: the changes it had applied are answered as the first time, so no false conflict and no version.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import type { AppRouter } from '@versari/service/router';
import { databaseRows } from '@versari/service/testing.ts';
import { createTRPCClient, httpBatchLink, TRPCClientError, type TRPCClient } from '@trpc/client';
import superjson from 'superjson';
import { afterAll, beforeAll, expect, test, vi } from 'vitest';

import { createOutboxStore } from '../storage/outboxStore';
import { createSongStore } from '../storage/songStore';
import { SyncDatabase, type Song } from '../storage/syncDatabase';
import { freshIndexedDb } from '../storage/testing';
import { EntitySyncEngine } from './engine';
import { createSongTransport, type SongProcedures } from './songTransport';

const SONGS = 500;
const KILL_AT = 250;
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', '..');
const scratch = mkdtempSync(join(tmpdir(), 'versari-replay-'));
const databasePath = join(scratch, 'service.sqlite');

interface Running {
  child: ChildProcess;
  url: string;
}

/** The service as its own process on the scratch database; resolves once it listens. */
function startService(): Promise<Running> {
  const child = spawn(process.execPath, ['--import', 'tsx', join(root, 'packages/service/src/main.ts')], {
    cwd: root,
    env: {
      ...process.env,
      VERSARI_SERVICE_PORT: '0',
      VERSARI_SERVICE_DB: databasePath,
      VERSARI_SERVICE_TEST_HOOKS: '1',
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout?.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve({ child, url: match[1] as string });
    });
    child.once('exit', (code) => reject(new Error(`the service stopped during start-up (exit ${code})`)));
  });
}

function kill(running: Running): Promise<void> {
  return new Promise((resolve) => {
    if (running.child.exitCode !== null || running.child.signalCode !== null) return resolve();
    running.child.once('exit', () => resolve());
    running.child.kill('SIGKILL');
  });
}

async function hook<T>(url: string, path: string, body: unknown): Promise<T> {
  const res = await fetch(`${url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path} answered ${res.status}`);
  return (await res.json()) as T;
}

const clientFor = (url: string, token: string): TRPCClient<AppRouter> =>
  createTRPCClient<AppRouter>({
    links: [
      httpBatchLink({
        url: `${url}/api/trpc`,
        transformer: superjson,
        headers: () => ({ authorization: `Bearer ${token}` }),
        maxItems: 50,
      }),
    ],
  });

let service: Running;
beforeAll(async () => {
  service = await startService();
}, 60_000);
afterAll(async () => {
  await kill(service);
  rmSync(scratch, { recursive: true, force: true });
});

test('a push of 500 updates cut off by SIGKILL and sent again after a restart: no notice, no version', async () => {
  const user = await hook<{ id: string }>(service.url, '/test/users', {
    email: 'replay@example.com',
    password: 'correct horse battery',
    emailVerified: true,
  });
  const { token } = await hook<{ token: string }>(service.url, '/test/sessions', { userId: user.id });
  let client = clientFor(service.url, token);
  const ids = Array.from({ length: SONGS }, (_, i) => `song_replay_${i}`);
  await Promise.all(ids.map((id) => client.song.create.mutate({ id, title: id, lyrics: 'first' })));

  let updates = 0;
  const procedures: SongProcedures = {
    create: (input) => client.song.create.mutate(input),
    update: (input) => {
      updates += 1;
      const sent = client.song.update.mutate(input);
      // The service dies with this update on the wire: applied or not, its answer never comes.
      if (updates === KILL_AT) void kill(service);
      return sent;
    },
    delete: (input) => client.song.delete.mutate(input),
    listChangedSince: (input) => client.song.listChangedSince.query(input),
  };
  const db = new SyncDatabase(`versari-sync:${user.id}`, freshIndexedDb());
  const store = createSongStore(db);
  let cursor: string | null = null;
  const onConflict = vi.fn();
  const engine = new EntitySyncEngine({
    entityType: 'song',
    store,
    outbox: createOutboxStore(db),
    transport: createSongTransport({
      procedures,
      errorCode: (error) =>
        error instanceof TRPCClientError
          ? ((error.data as { code?: string } | undefined)?.code ?? null)
          : null,
      invalidate: () => {},
      // Every applied change of content is kept as a version, so that an update applied twice would show.
      versionPreferences: () => ({ minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 }),
      purgeRecordings: async () => {},
    }),
    cursorStorage: { load: () => cursor, save: (t) => void (cursor = t) },
    debounceMs: 60_000,
    onConflict,
  });
  await engine.reconcile({ full: true });
  for (const id of ids) {
    const row = (await store.get(id)) as Song;
    await engine.update({ ...row, lyrics: 'second', updatedAt: new Date().toISOString() });
  }

  await expect(engine.flushNow()).rejects.toThrow();
  expect(updates).toBe(KILL_AT);
  service = await startService();
  client = clientFor(service.url, token);
  await engine.flushNow();

  expect(onConflict).not.toHaveBeenCalled();
  expect(await createOutboxStore(db).list()).toEqual([]);
  const stored = await client.song.list.query();
  expect(stored.filter((s) => s.lyrics === 'second')).toHaveLength(SONGS);
  // Each song's created content and its one update are its versions: the replayed updates added none.
  expect(
    databaseRows(databasePath, 'SELECT reason, COUNT(*) AS n FROM song_versions GROUP BY reason'),
  ).toEqual([{ reason: 'edit', n: 2 * SONGS }]);
  engine.stop();
}, 120_000);
