import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';

describe('backups to a folder on this computer', () => {
  const clock = testClock();
  let service: TestService;
  let scratch: string;
  beforeAll(async () => {
    service = await startTestService({ clock });
    scratch = mkdtempSync(join(tmpdir(), 'versari-backups-'));
  });
  afterAll(async () => {
    await service.stop();
    rmSync(scratch, { recursive: true, force: true });
  });
  const as = (user: TestUser) => service.client({ token: user.token });
  let folders = 0;
  const newFolder = () => join(scratch, `run-${++folders}`);

  test('each backup is a song file in the chosen folder, made when missing, the newest of each song kept', async () => {
    const user = await service.createUser();
    const client = as(user);
    await client.user.patchPreferences.mutate({ sync: { backupRetentionCount: 2 } });
    await client.song.create.mutate({
      id: 'song_a',
      title: 'Night/Day: "live"',
      lyrics: 'one\ntwo\n',
      bpm: 96,
    });
    await client.song.create.mutate({ id: 'song_b', title: '', lyrics: '' });
    const folder = join(newFolder(), 'nested', 'Backups');
    mkdirSync(join(folder, '..'), { recursive: true });
    // What the folder held before is the user's, and stays.
    writeFileSync(join(folder, '..', 'notes.txt'), 'mine');
    for (let i = 0; i < 3; i++) {
      clock.advance(1000);
      await client.storage.backup.mutate({ songId: 'song_a', provider: 'local', basePath: folder });
    }
    writeFileSync(join(folder, 'Night_Day_ _live_ [song_a] kept by hand.vrsi'), 'mine');
    clock.advance(1000);
    expect(await client.storage.backupAll.mutate({ provider: 'local', basePath: folder })).toEqual({
      succeeded: 2,
      failed: 0,
    });
    const names = readdirSync(folder).sort();
    expect(names).toEqual([
      'Night_Day_ _live_ [song_a] 2026-03-01T12-00-03-000Z.vrsi',
      'Night_Day_ _live_ [song_a] 2026-03-01T12-00-04-000Z.vrsi',
      'Night_Day_ _live_ [song_a] kept by hand.vrsi',
      'Untitled [song_b] 2026-03-01T12-00-04-000Z.vrsi',
    ]);
    const file = JSON.parse(readFileSync(join(folder, names[1] as string), 'utf8'));
    expect(file).toEqual({
      version: 1,
      format: 'versari-song',
      exportedAt: '2026-03-01T12:00:04.000Z',
      song: { title: 'Night/Day: "live"', lyrics: 'one\ntwo\n', bpm: 96 },
      recordings: [],
    });
    expect(readFileSync(join(folder, '..', 'notes.txt'), 'utf8')).toBe('mine');
  });

  // The page's run whose answer it never saw (the window killed) goes again with `since`: its start.
  test('a run resumed since a time leaves out what was backed up there since, unless changed after', async () => {
    const user = await service.createUser();
    const client = as(user);
    for (const id of ['song_r1', 'song_r2', 'song_r3'])
      await client.song.create.mutate({ id, title: id, lyrics: '' });
    const folder = newFolder();
    const elsewhere = newFolder();
    const started = clock.now();
    clock.advance(1000);
    await client.storage.backupAll.mutate({ provider: 'local', basePath: folder });
    clock.advance(1000);
    await client.song.update.mutate({ id: 'song_r2', data: { lyrics: 'changed after its backup' } });
    clock.advance(1000);
    const resumed = await client.storage.backupAll.mutate({
      provider: 'local',
      basePath: folder,
      since: started,
    });
    expect(resumed).toEqual({ succeeded: 1, failed: 0 });
    expect(readdirSync(folder).filter((name) => name.includes('[song_r2]'))).toHaveLength(2);
    expect(readdirSync(folder).filter((name) => name.includes('[song_r1]'))).toHaveLength(1);
    // Another folder has none of them yet; a time after the backups leaves nothing out.
    expect(
      await client.storage.backupAll.mutate({ provider: 'local', basePath: elsewhere, since: started }),
    ).toEqual({ succeeded: 3, failed: 0 });
    expect(
      await client.storage.backupAll.mutate({ provider: 'local', basePath: folder, since: clock.now() + 1 }),
    ).toEqual({ succeeded: 3, failed: 0 });
    for (const since of [-1, 1.5, 9e15]) {
      const error = await failure(
        client.storage.backupAll.mutate({ provider: 'local', basePath: folder, since }),
      );
      expect(error.data?.code, String(since)).toBe('BAD_REQUEST');
    }
  });

  test("without a chosen folder, the backups go to the account's folder beside the service's data", async () => {
    const user = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_default', title: 'Home', lyrics: '' });
    await as(user).storage.backup.mutate({ songId: 'song_default', provider: 'local' });
    const folder = join(service.databasePath, '..', 'backups', user.id.replace(/[^A-Za-z0-9_-]/g, '_'));
    expect(readdirSync(folder)).toEqual([expect.stringMatching(/^Home \[song_default\] .*\.vrsi$/)]);
  });

  // 2,000 songs, each written and synced: other requests must not wait for the last of them.
  test('while 2,000 songs are backed up the service answers other requests, and the run is whole', async () => {
    const user = await service.createUser();
    const db = new Database(service.databasePath);
    const insert = db.prepare(
      `INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq)
         VALUES (?, ?, ?, 'words of the song', 0, 0, ?)`,
    );
    db.transaction(() => {
      for (let i = 0; i < 2000; i++) insert.run(`song_many_${i}`, user.id, `Song ${i}`, i + 1);
    })();
    db.close();
    const folder = newFolder();
    const backedUp = (): number => readdirSync(folder).filter((name) => name.endsWith('.vrsi')).length;
    let answered = false;
    const run = as(user)
      .storage.backupAll.mutate({ provider: 'local', basePath: folder })
      .finally(() => (answered = true));
    // A health answer with part of the run written: a run that holds the service lets none in between.
    let between = false;
    while (!answered && !between) {
      const health = await fetch(`${service.url}/healthz`);
      expect(health.status).toBe(200);
      const written = existsSync(folder) ? backedUp() : 0;
      between = !answered && written > 0 && written < 2000;
    }
    // A song's own backup into the folder meanwhile waits its turn: it takes no file of the run's.
    await as(user).storage.backup.mutate({ songId: 'song_many_7', provider: 'local', basePath: folder });
    expect(await run).toEqual({ succeeded: 2000, failed: 0 });
    expect(between).toBe(true);
    expect(backedUp()).toBe(2001);
    expect(readdirSync(folder).filter((name) => name.includes('[song_many_7]'))).toHaveLength(2);
    expect(readdirSync(folder).filter((name) => !name.endsWith('.vrsi'))).toEqual([]);
    expect(
      service.rows<{ n: number }>('SELECT COUNT(*) AS n FROM backups WHERE user_id = ?', user.id),
    ).toEqual([{ n: 2001 }]);
  });

  // Each row: a folder that cannot take backups, and the start of what the user is told.
  test.each([
    {
      what: 'a file',
      folder: (base: string) => {
        mkdirSync(base, { recursive: true });
        writeFileSync(join(base, 'plain'), 'x');
        return join(base, 'plain');
      },
      message: /is a file, not a folder/,
    },
    {
      what: 'a folder under a file',
      folder: (base: string) => {
        mkdirSync(base, { recursive: true });
        writeFileSync(join(base, 'plain'), 'x');
        return join(base, 'plain', 'inner');
      },
      message: /is a file/,
    },
    { what: 'a folder nobody may make', folder: () => '/sys/versari-backups', message: /permission denied/ },
    { what: 'a folder that cannot exist', folder: () => '/proc/versari-backups', message: /cannot be made/ },
    { what: 'a relative path', folder: () => 'Backups', message: /must be a full path/ },
  ])('$what: the backup fails with a clear text and earlier backups stay', async ({ folder, message }) => {
    const user = await service.createUser();
    const client = as(user);
    const songId = `song_fail_${folders}`;
    await client.song.create.mutate({ id: songId, title: 'Kept', lyrics: '' });
    const good = newFolder();
    await client.storage.backupAll.mutate({ provider: 'local', basePath: good });
    const base = newFolder();
    const bad = folder(base);
    for (const call of [
      client.storage.backupAll.mutate({ provider: 'local', basePath: bad }),
      client.storage.backup.mutate({ songId, provider: 'local', basePath: bad }),
    ]) {
      const error = await failure(call);
      expect(error.data?.code).toBe('PRECONDITION_FAILED');
      expect(error.message).toMatch(message);
    }
    expect(readdirSync(good)).toHaveLength(1);
  });

  // Permissions do not bind root; the /sys row above covers the refusal there.
  test.skipIf(process.getuid?.() === 0)('an unwritable folder is refused and left empty', async () => {
    const user = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_readonly', title: 'Kept', lyrics: '' });
    const folder = newFolder();
    mkdirSync(folder);
    chmodSync(folder, 0o500);
    const error = await failure(as(user).storage.backupAll.mutate({ provider: 'local', basePath: folder }));
    expect(error.message).toMatch(/permission denied/);
    chmodSync(folder, 0o700);
    expect(readdirSync(folder)).toEqual([]);
  });
});

test('half-written backups a killed run left are removed at the next start and at the next backup', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'versari-backups-left-'));
  const databasePath = join(scratch, 'service.sqlite');
  const chosen = join(scratch, 'chosen');
  const leftOver = '.versari-backup-0123456789ab.tmp';
  // Names a user's own files may have: never ours to remove.
  const theirs = ['.versari-backup-mine.tmp', 'draft.tmp', 'versari-backup-0123456789ab.tmp'];
  let service = await startTestService({ databasePath });
  try {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    await client.song.create.mutate({ id: 'song_left', title: 'Left', lyrics: '' });
    await client.storage.backup.mutate({ songId: 'song_left', provider: 'local', basePath: chosen });
    await client.storage.backup.mutate({ songId: 'song_left', provider: 'local' });
    const own = join(scratch, 'backups', user.id.replace(/[^A-Za-z0-9_-]/g, '_'));
    const plant = () => {
      for (const folder of [chosen, own])
        for (const name of [leftOver, ...theirs]) writeFileSync(join(folder, name), 'x');
    };
    const leftIn = (folder: string) =>
      readdirSync(folder)
        .filter((name) => name.endsWith('.tmp'))
        .sort();

    plant();
    await service.stop();
    service = await startTestService({ databasePath });
    expect(leftIn(chosen)).toEqual([...theirs].sort());
    expect(leftIn(own)).toEqual([...theirs].sort());

    plant();
    await service
      .client({ token: user.token })
      .storage.backup.mutate({ songId: 'song_left', provider: 'local', basePath: chosen });
    expect(leftIn(chosen)).toEqual([...theirs].sort());
  } finally {
    await service.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
