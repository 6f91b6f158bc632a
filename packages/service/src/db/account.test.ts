import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';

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
        basePath: '/tmp/never-written',
      });
    }
    expect(await client.storage.backupAll.mutate({ provider: 'dropbox' })).toEqual({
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

  test("the export lists the account's backups, with the folder recorded as text and nothing written there", async () => {
    const user = await service.createUser();
    const other = await service.createUser();
    await as(user).song.create.mutate({ id: 'song_export_backup', title: 'Kept', lyrics: 'la la' });
    await as(other).song.create.mutate({ id: 'song_export_other', title: 'Other', lyrics: '' });
    clock.advance(1000);
    await as(user).storage.backup.mutate({
      songId: 'song_export_backup',
      provider: 'dropbox',
      basePath: '../../x',
    });
    await as(other).storage.backupAll.mutate({ provider: 'local' });
    const data = (await as(user).user.exportMyData.query()) as { backups: unknown[] };
    expect(data.backups).toEqual([
      {
        songId: 'song_export_backup',
        provider: 'dropbox',
        basePath: '../../x',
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
