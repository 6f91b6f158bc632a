import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { AccountStore } from '../auth/accounts.js';
import { Outbox } from '../auth/mail.js';
import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';
import { openDatabase } from './open.js';

// Backups to the provider "local" are written: into this folder, not anywhere on the machine.
const backupsRoot = mkdtempSync(join(tmpdir(), 'versari-account-backups-'));
afterAll(() => rmSync(backupsRoot, { recursive: true, force: true }));

describe('preferences, backups and the account', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());
  const as = (user: TestUser) => service.client({ token: user.token });

  test('a new account has no preferences document', async () => {
    const user = await service.createUser();
    expect(await as(user).user.getProfile.query()).toEqual({
      id: user.id,
      email: user.email,
      emailVerified: true,
      preferences: null,
      preferencesUpdatedAt: null,
    });
  });

  test('a patch changes only the keys it sends; a whole document replaces everything', async () => {
    const user = await service.createUser();
    const client = as(user);
    await client.user.updatePreferences.mutate({
      schemaVersion: 15,
      general: { trashEnabled: true, autoSave: true, keyOfANewerClient: 'kept' },
      editor: { fontSize: 16, tabs: { size: 4, soft: true } },
    });
    const first = await client.user.getProfile.query();
    expect(first.preferencesUpdatedAt).toBe(new Date(clock.now()).toISOString());
    // An older client knows fewer keys; what it does not send stays as a newer client wrote it.
    await client.user.patchPreferences.mutate({
      general: { trashEnabled: false, autoSave: true },
      editor: { tabs: { size: 2 } },
      goals: { daily: 300 },
    });
    const patched = await client.user.getProfile.query();
    expect(patched.preferences).toEqual({
      schemaVersion: 15,
      general: { trashEnabled: false, autoSave: true, keyOfANewerClient: 'kept' },
      editor: { fontSize: 16, tabs: { size: 2 } },
      goals: { daily: 300 },
    });
    expect(Date.parse(patched.preferencesUpdatedAt as string)).toBeGreaterThan(
      Date.parse(first.preferencesUpdatedAt as string),
    );
    await client.user.updatePreferences.mutate({ schemaVersion: 15, sync: { includePreferences: true } });
    expect((await client.user.getProfile.query()).preferences).toEqual({
      schemaVersion: 15,
      sync: { includePreferences: true },
    });
  });

  test.each([
    { name: 'a section that is not an object', patch: { general: 5 } },
    { name: 'a section named oddly', patch: { 'gen eral': {} } },
    { name: 'more than 512 KiB', patch: { general: { filler: 'x'.repeat(512 * 1024) } } },
  ])('a patch with $name is refused and changes nothing', async ({ patch }) => {
    const user = await service.createUser();
    await as(user).user.patchPreferences.mutate({ editor: { fontSize: 12 } });
    const error = await failure(as(user).user.patchPreferences.mutate(patch as Record<string, unknown>));
    expect(error.data?.code).toBe('BAD_REQUEST');
    expect((await as(user).user.getProfile.query()).preferences).toEqual({ editor: { fontSize: 12 } });
  });

  test('backups keep as many snapshots per song as the account asks, and only of its own live songs', async () => {
    const user = await service.createUser();
    const client = as(user);
    await client.user.patchPreferences.mutate({ sync: { backupRetentionCount: 2 } });
    await client.song.create.mutate({ id: 'song_backup_a', title: 'A', lyrics: '' });
    await client.song.create.mutate({ id: 'song_backup_b', title: 'B', lyrics: '' });
    for (let i = 0; i < 3; i++) {
      clock.advance(1000);
      await client.storage.backup.mutate({
        songId: 'song_backup_a',
        provider: 'local',
        basePath: join(backupsRoot, 'retention'),
      });
    }
    expect(
      await client.storage.backupAll.mutate({ provider: 'local', basePath: join(backupsRoot, 'all') }),
    ).toEqual({
      succeeded: 2,
      failed: 0,
    });
    const db = new Database(service.databasePath, { readonly: true });
    const counts = db
      .prepare('SELECT song_id, COUNT(*) AS n FROM backups GROUP BY song_id ORDER BY song_id')
      .all();
    db.close();
    expect(counts).toEqual([
      { song_id: 'song_backup_a', n: 2 },
      { song_id: 'song_backup_b', n: 1 },
    ]);
    const stranger = await service.createUser();
    const error = await failure(
      as(stranger).storage.backup.mutate({ songId: 'song_backup_a', provider: 'local' }),
    );
    expect(error.data?.code).toBe('NOT_FOUND');
    const bad = await failure(client.storage.backupAll.mutate({ provider: 'floppy' as 'local' }));
    expect(bad.data?.code).toBe('BAD_REQUEST');
  });

  test("the export lists the account's backups, with the folder recorded as text", async () => {
    const user = await service.createUser();
    const other = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_export_backup', title: 'Kept', lyrics: 'la la' });
    await as(other).song.create.mutate({ id: 'song_export_other', title: 'Other', lyrics: '' });
    clock.advance(1000);
    const folder = join(backupsRoot, 'export');
    await as(user).storage.backup.mutate({
      songId: 'song_export_backup',
      provider: 'local',
      basePath: folder,
    });
    await as(other).storage.backupAll.mutate({ provider: 'local' });
    const data = (await as(user).user.exportMyData.query()) as { backups: unknown[] };
    expect(data.backups).toEqual([
      {
        songId: 'song_export_backup',
        provider: 'local',
        basePath: folder,
        createdAt: new Date(clock.now()).toISOString(),
        song: expect.objectContaining({ id: 'song_export_backup', title: 'Kept', lyrics: 'la la' }),
      },
    ]);
  });

  test("the export holds the account's songs, projects and preferences, and nobody else's", async () => {
    const user = await service.createUser();
    const other = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_export_mine', title: 'Mine', lyrics: 'words' });
    await as(other).song.create.mutate({ id: 'song_export_theirs', title: 'Theirs', lyrics: '' });
    await service.hook('/test/projects', {
      userId: user.id,
      name: 'EP',
      songIds: ['song_export_mine', 'song_export_theirs'],
    });
    const data = (await as(user).user.exportMyData.query()) as {
      account: { id: string };
      songs: { id: string }[];
      projects: { name: string; songIds: string[] }[];
    };
    expect(data.account.id).toBe(user.id);
    expect(data.songs.map((s) => s.id)).toEqual(['song_export_mine']);
    expect(data.projects).toEqual([expect.objectContaining({ name: 'EP', songIds: ['song_export_mine'] })]);
  });

  test('a wrong or missing password keeps the account and its data', async () => {
    const user = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_keep_me', title: 'Keep', lyrics: '' });
    for (const password of ['wrong password', undefined]) {
      const error = await failure(as(user).user.deleteMyAccount.mutate({ password, confirm: true }));
      expect(error.data?.code).toBe('FORBIDDEN');
      expect(error.message).toBe('Incorrect password.');
    }
    expect((await as(user).song.list.query()).map((s) => s.id)).toEqual(['song_keep_me']);
    const unconfirmed = await failure(
      as(user).user.deleteMyAccount.mutate({ password: user.password, confirm: false as unknown as true }),
    );
    expect(unconfirmed.data?.code).toBe('BAD_REQUEST');
  });

  test('deleting the account removes it with its data and sessions', async () => {
    const user = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_doomed', title: 'Doomed', lyrics: '' });
    expect(await as(user).user.deleteMyAccount.mutate({ password: user.password, confirm: true })).toEqual({
      success: true,
    });
    expect((await failure(as(user).song.list.query())).data?.code).toBe('UNAUTHORIZED');
    expect(
      (await failure(service.client().auth.login.mutate({ email: user.email, password: user.password }))).data
        ?.code,
    ).toBe('UNAUTHORIZED');
    const newcomer = await service.createUser();
    await expect(
      as(newcomer).song.create.mutate({ id: 'song_doomed', title: 'Reborn', lyrics: '' }),
    ).resolves.toHaveProperty('id');
  });

  test('an account without a password deletes without one', async () => {
    const user = await service.hook<{ id: string }>('/test/users', { email: 'browser-only@example.com' });
    const { token } = await service.hook<{ token: string }>('/test/sessions', { userId: user.id });
    await expect(service.client({ token }).user.deleteMyAccount.mutate({ confirm: true })).resolves.toEqual({
      success: true,
    });
  });
});

describe('the export and the deletion across two accounts with everything the service keeps', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());
  const as = (user: TestUser) => service.client({ token: user.token });
  const cover = {
    kind: 'gradient' as const,
    gradientFrom: '#112233',
    gradientTo: '#445566',
    angle: 135,
    glyph: '🎵',
  };

  /** One row of each kind the service keeps for an account, each carrying `tag` so that it can be found. */
  async function fill(user: TestUser, tag: string) {
    const client = as(user);
    await client.user.patchPreferences.mutate({ general: { note: `prefs-${tag}` } });
    const live = `song_${tag}_live`;
    const trashed = `song_${tag}_trashed`;
    await client.song.create.mutate({ id: live, title: `Title ${tag}`, lyrics: `first ${tag}` });
    clock.advance(1000);
    await client.song.update.mutate({
      id: live,
      data: { lyrics: `second ${tag}` },
      versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
    });
    await client.song.create.mutate({ id: trashed, title: `Trashed ${tag}`, lyrics: '' });
    await client.song.delete.mutate({ id: trashed });
    const project = await client.project.create.mutate({ name: `Project ${tag}`, type: 'album', cover });
    await client.project.addSong.mutate({ projectId: project.id, songId: live });
    await client.storage.backup.mutate({ songId: live, provider: 'local', basePath: join(backupsRoot, tag) });
    await client.wordbank.create.mutate({ word: `word-${tag}`, tags: [`tag-${tag}`] });
    const versions = await client.song.listVersions.query({ songId: live, limit: 10 });
    await client.timestamp.create.mutate({ songId: live, versionId: versions.items[0]!.id });
    await client.feedback.submit.mutate({
      category: 'idea',
      message: `feedback ${tag}`,
      diagnostics: { platform: 'desktop', appVersion: '0.1.0' },
    });
  }

  /** Every key and every text in a JSON value. */
  function walk(value: unknown, keys: string[] = [], texts: string[] = []) {
    if (typeof value === 'string') texts.push(value);
    else if (Array.isArray(value)) for (const item of value) walk(item, keys, texts);
    else if (value !== null && typeof value === 'object') {
      for (const [key, inner] of Object.entries(value)) {
        keys.push(key);
        walk(inner, keys, texts);
      }
    }
    return { keys, texts };
  }

  /** The cells of every table that mention one of `needles`, as "table: cell". */
  function mentions(...needles: string[]): string[] {
    const tables = service.rows<{ name: string }>(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
    );
    const found: string[] = [];
    for (const { name } of tables) {
      for (const row of service.rows(`SELECT * FROM "${name}"`)) {
        for (const cell of Object.values(row)) {
          const text = typeof cell === 'string' ? cell : Buffer.isBuffer(cell) ? '' : String(cell);
          if (needles.some((needle) => text.includes(needle))) found.push(`${name}: ${text.slice(0, 60)}`);
        }
      }
    }
    return found;
  }

  test("the export holds each kind of the account's rows, none of another account's, and no secret", async () => {
    const alice = await service.createUser();
    const bob = await service.createUser();
    await fill(alice, 'alice');
    await fill(bob, 'bob');
    const data = (await as(alice).user.exportMyData.query()) as Record<string, unknown[]>;
    const { keys, texts } = walk(data);
    expect(texts.filter((text) => /bob/i.test(text) || text === bob.id)).toEqual([]);
    expect(keys.filter((key) => /hash|token|nonce|password|secret|private/i.test(key))).toEqual([]);
    expect(texts).not.toContain(alice.password);
    expect(data).toMatchObject({
      account: { id: alice.id, email: alice.email },
      preferences: { general: { note: 'prefs-alice' } },
    });
    const pick = (section: string, ...fields: string[]) =>
      (data[section] as Record<string, unknown>[]).map((row) => fields.map((field) => row[field]));
    expect(pick('songs', 'id', 'deletedAt')).toEqual([
      ['song_alice_live', null],
      ['song_alice_trashed', expect.any(String)],
    ]);
    expect(pick('songVersions', 'songId', 'versionNumber', 'lyrics')).toEqual([
      ['song_alice_live', 1, 'first alice'],
      ['song_alice_live', 2, 'second alice'],
      ['song_alice_trashed', 1, ''],
    ]);
    expect(pick('projects', 'name', 'type', 'songIds')).toEqual([
      ['Project alice', 'album', ['song_alice_live']],
    ]);
    expect(pick('backups', 'songId', 'basePath')).toEqual([['song_alice_live', join(backupsRoot, 'alice')]]);
    expect(pick('wordBank', 'word', 'tags')).toEqual([['word-alice', ['tag-alice']]]);
    expect(pick('timestamps', 'songId', 'songTitle', 'versionNumber')).toEqual([
      ['song_alice_live', 'Title alice', 2],
    ]);
    expect(pick('feedback', 'category', 'message')).toEqual([['idea', 'feedback alice']]);
    expect((data.timestamps?.[0] as { certificate: unknown }).certificate).toEqual(expect.any(Object));
  });

  test('deleting an account leaves no row of it in any table, and the other account whole', async () => {
    const carol = await service.createUser();
    const dave = await service.createUser();
    await fill(carol, 'carol');
    await fill(dave, 'dave');
    const daveBefore = mentions('dave', dave.id).sort();
    expect(mentions('carol', carol.id).length).toBeGreaterThan(0);
    await as(carol).user.deleteMyAccount.mutate({ password: carol.password, confirm: true });
    expect(mentions('carol', carol.id)).toEqual([]);
    expect(service.rows('SELECT * FROM sessions WHERE user_id = ?', carol.id)).toEqual([]);
    expect(mentions('dave', dave.id).sort()).toEqual(daveBefore);
    const daveData = (await as(dave).user.exportMyData.query()) as { songs: unknown[]; wordBank: unknown[] };
    expect([daveData.songs.length, daveData.wordBank.length]).toEqual([2, 1]);
  });
});

describe('persistence', () => {
  test('a restart keeps accounts, sessions, songs and preferences; the file is private', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'versari-restart-'));
    const databasePath = join(dir, 'nested', 'service.sqlite');
    try {
      const first = await startTestService({ databasePath });
      const user = await first.createUser();
      await first
        .client({ token: user.token })
        .song.create.mutate({ id: 'song_durable', title: 'Durable', lyrics: 'stays' });
      await first
        .client({ token: user.token })
        .user.patchPreferences.mutate({ general: { trashEnabled: false } });
      await first.stop();
      expect(statSync(databasePath).mode & 0o777).toBe(0o600);

      const second = await startTestService({ databasePath });
      const client = second.client({ token: user.token });
      expect((await client.song.list.query()).map((s) => [s.id, s.lyrics])).toEqual([
        ['song_durable', 'stays'],
      ]);
      expect((await client.user.getProfile.query()).preferences).toEqual({
        general: { trashEnabled: false },
      });
      await expect(
        second.client().auth.login.mutate({ email: user.email, password: user.password }),
      ).resolves.toHaveProperty('token');
      await second.stop();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

// Other requests are answered, and write, between two pages of a large export; the export is the account as it
// stood when it began.
test('an export lets other work run between its pages, and is one snapshot of the account', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'versari-export-'));
  const db = openDatabase(join(scratch, 'service.sqlite'));
  try {
    const clock = testClock();
    const accounts = new AccountStore(db, clock, new Outbox(join(scratch, 'outbox')), () => '');
    const { id } = await accounts.createUser('long@example.com', undefined, true);
    db.prepare(
      `INSERT INTO songs (id, user_id, title, lyrics, created_at, updated_at, change_seq)
         VALUES ('song_long', ?, 'Long', 'now', 0, 0, 1)`,
    ).run(id);
    const version = db.prepare(
      `INSERT INTO song_versions (song_id, reason, title, lyrics, content_updated_at, saved_at, version_number)
         VALUES ('song_long', 'edit', 'Long', ?, 0, ?, ?)`,
    );
    db.transaction(() => {
      for (let n = 1; n <= 300; n++) version.run(`verse ${n} `.repeat(100), n, n);
    })();
    const caller = { userId: id, sessionId: '', signedInAt: 0 };
    let done = false;
    const exported = Promise.resolve(accounts.exportData(caller)).finally(() => (done = true));
    // What another request does in the meantime, on the service's own connection.
    const meanwhile = new Promise<boolean>((resolve) =>
      setImmediate(() => {
        version.run('written during the export', 301, 301);
        resolve(!done);
      }),
    );
    const data = await exported;
    expect(await meanwhile).toBe(true);
    const versions = data.songVersions as { versionNumber: number }[];
    expect(versions.map((v) => v.versionNumber)).toEqual(Array.from({ length: 300 }, (_, i) => i + 1));
  } finally {
    db.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
