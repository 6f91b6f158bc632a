import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import Database from 'better-sqlite3';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';
import { openDatabase } from './open.js';
import { ProjectStore } from './projects.js';

const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#5031d8',
  gradientTo: '#9f2376',
  angle: 247,
  glyph: '🎚️',
};
let n = 0;
const uid = (prefix: string) => `${prefix}_${++n}_${Math.random().toString(36).slice(2, 8)}`;

describe('projects', () => {
  const clock = testClock();
  let service: TestService;
  let alice: TestUser;
  let bob: TestUser;
  beforeAll(async () => {
    service = await startTestService({ clock });
    alice = await service.createUser();
    bob = await service.createUser();
  });
  afterAll(() => service.stop());

  const as = (user: TestUser) => service.client({ token: user.token });
  const newSongs = async (user: TestUser, count: number) => {
    const ids = Array.from({ length: count }, () => uid('song'));
    for (const id of ids) await as(user).song.create.mutate({ id, title: id, lyrics: `${id} words` });
    return ids;
  };
  const newProject = async (user: TestUser, name = uid('Project')) =>
    (await as(user).project.create.mutate({ name, type: 'album', cover })).id;
  const memberIds = async (user: TestUser, id: string) =>
    (await as(user).project.getById.query({ id })).songs.map((e) => e.song.id);

  test('a created project is listed with its type, a readable cover, its count and target', async () => {
    const id = (
      await as(alice).project.create.mutate({
        name: '  Night Drive  ',
        type: 'ep',
        description: 'late songs',
        targetCount: 6,
        cover,
      })
    ).id;
    const [a, b] = await newSongs(alice, 2);
    await as(alice).project.setSongs.mutate({ projectId: id, songIds: [a!, b!] });
    const listed = (await as(alice).project.list.query()).find((p) => p.id === id);
    expect(listed).toEqual({ id, name: 'Night Drive', type: 'ep', cover, songCount: 2, targetCount: 6 });
    const detail = await as(alice).project.getById.query({ id });
    expect(detail).toMatchObject({ name: 'Night Drive', description: 'late songs', status: 'active' });
    expect(detail.songs.map((e) => [e.song.id, e.membership.position, e.membership.pinnedVersionId])).toEqual(
      [
        [a, 0, null],
        [b, 1, null],
      ],
    );
    expect(await as(bob).project.list.query()).toEqual([]);
  });

  test('a project made before covers had a kind is listed with a cover of kind "gradient"', async () => {
    const { id } = await service.hook<{ id: string }>('/test/projects', {
      userId: alice.id,
      name: uid('Old'),
      cover: { angle: 90, gradientFrom: '#112233', gradientTo: '#445566', glyph: '★' },
    });
    const listed = (await as(alice).project.list.query()).find((p) => p.id === id);
    expect(listed?.cover).toEqual({
      kind: 'gradient',
      angle: 90,
      gradientFrom: '#112233',
      gradientTo: '#445566',
      glyph: '★',
    });
  });

  test.each([
    { name: 'a blank name', input: { name: '   ' }, field: 'name' },
    { name: 'a name of 121 characters', input: { name: 'x'.repeat(121) }, field: 'name' },
    { name: 'a target of 0', input: { targetCount: 0 }, field: 'targetCount' },
    { name: 'a target of 501', input: { targetCount: 501 }, field: 'targetCount' },
    { name: 'a target of 2.5', input: { targetCount: 2.5 }, field: 'targetCount' },
    {
      name: 'a description of 2,001 characters',
      input: { description: 'd'.repeat(2001) },
      field: 'description',
    },
    { name: 'an unknown type', input: { type: 'single' }, field: 'type' },
    {
      name: 'a short colour',
      input: { cover: { ...cover, gradientFrom: '#abc' } },
      field: 'cover.gradientFrom',
    },
    { name: 'an angle of 361', input: { cover: { ...cover, angle: 361 } }, field: 'cover.angle' },
    { name: 'an angle of 12.5', input: { cover: { ...cover, angle: 12.5 } }, field: 'cover.angle' },
    {
      name: 'a glyph of 17 units',
      input: { cover: { ...cover, glyph: 'g'.repeat(17) } },
      field: 'cover.glyph',
    },
  ])('a create with $name is refused naming $field, and nothing is written', async ({ input, field }) => {
    const before = await as(alice).project.list.query();
    const error = await failure(
      as(alice).project.create.mutate({ name: uid('Valid'), type: 'album', cover, ...input } as never),
    );
    expect(error.data?.code).toBe('BAD_REQUEST');
    expect(error.message.startsWith(`${field}: `)).toBe(true);
    if (field === 'cover.gradientFrom') expect(error.message).toContain('Must be a hex color (#RRGGBB)');
    expect(await as(alice).project.list.query()).toEqual(before);
  });

  test('names are unique among live projects, trimmed and in any case', async () => {
    const name = uid('Demo');
    const id = await newProject(alice, name);
    const create = await failure(
      as(alice).project.create.mutate({ name: ` ${name.toLowerCase()} `, type: 'album', cover }),
    );
    expect(create.data?.code).toBe('CONFLICT');
    const other = await newProject(alice);
    const { updatedAt } = await as(alice).project.getById.query({ id: other });
    const update = await failure(
      as(alice).project.update.mutate({
        id: other,
        baseUpdatedAt: updatedAt,
        data: { name: name.toUpperCase() },
      }),
    );
    expect(update.data?.code).toBe('CONFLICT');
    expect(update.message).toBe('DUPLICATE_NAME');
    // Another account may use it, and the project itself may keep it.
    await expect(newProject(bob, name)).resolves.toBeTruthy();
    await as(alice).project.update.mutate({ id, data: { name: ` ${name} ` } });
    expect((await as(alice).project.getById.query({ id })).name).toBe(name);
  });

  test('an update keeps absent fields, clears null ones, and refuses a stale base', async () => {
    const id = (
      await as(alice).project.create.mutate({
        name: uid('Book'),
        type: 'book',
        description: 'chapters',
        targetCount: 12,
        cover,
      })
    ).id;
    const first = await as(alice).project.getById.query({ id });
    await as(alice).project.update.mutate({ id, baseUpdatedAt: first.updatedAt, data: { type: 'setlist' } });
    const kept = await as(alice).project.getById.query({ id });
    expect(kept).toMatchObject({ type: 'setlist', description: 'chapters', targetCount: 12, cover });
    expect(Date.parse(kept.updatedAt)).toBeGreaterThan(Date.parse(first.updatedAt));

    await as(alice).project.update.mutate({
      id,
      baseUpdatedAt: kept.updatedAt,
      data: { description: null, targetCount: null },
    });
    const cleared = await as(alice).project.getById.query({ id });
    expect(cleared).toMatchObject({ description: null, targetCount: null, type: 'setlist' });

    const stale = await failure(
      as(alice).project.update.mutate({ id, baseUpdatedAt: kept.updatedAt, data: { description: 'late' } }),
    );
    expect(stale.data?.code).toBe('CONFLICT');
    expect(stale.message).toBe('STALE_WRITE');
    expect((await as(alice).project.getById.query({ id })).description).toBeNull();
  });

  test('every membership write moves updatedAt on, so an edit based on the older copy is stale', async () => {
    const id = await newProject(alice);
    const [song] = await newSongs(alice, 1);
    const before = await as(alice).project.getById.query({ id });
    await as(alice).project.addSong.mutate({ projectId: id, songId: song! });
    const error = await failure(
      as(alice).project.update.mutate({
        id,
        baseUpdatedAt: before.updatedAt,
        data: { name: uid('Renamed') },
      }),
    );
    expect(error.message).toBe('STALE_WRITE');
  });

  test("another account's project, song or version is not found, and the owner's data stays", async () => {
    const project = await newProject(alice);
    const [song, other] = await newSongs(alice, 2);
    await as(alice).project.setSongs.mutate({ projectId: project, songIds: [song!] });
    await as(alice).song.update.mutate({
      id: song!,
      data: { lyrics: 'a second take' },
      versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
    });
    const [version] = (await as(alice).song.listVersions.query({ songId: song!, limit: 1 })).items;
    const bobProject = await newProject(bob);
    const [bobSong] = await newSongs(bob, 1);
    const snapshot = async () => ({
      detail: await as(alice).project.getById.query({ id: project }),
      list: await as(alice).project.list.query(),
    });
    const before = await snapshot();
    const attempts: [string, () => Promise<unknown>][] = [
      ['getById', () => as(bob).project.getById.query({ id: project })],
      ['update', () => as(bob).project.update.mutate({ id: project, data: { name: 'Mine' } })],
      ['delete', () => as(bob).project.delete.mutate({ id: project })],
      ['setSongs', () => as(bob).project.setSongs.mutate({ projectId: project, songIds: [] })],
      [
        'setSongs with her song',
        () => as(bob).project.setSongs.mutate({ projectId: bobProject, songIds: [song!] }),
      ],
      ['addSong', () => as(bob).project.addSong.mutate({ projectId: project, songId: bobSong! })],
      [
        'addSong of her song',
        () => as(bob).project.addSong.mutate({ projectId: bobProject, songId: other! }),
      ],
      ['removeSong', () => as(bob).project.removeSong.mutate({ projectId: project, songId: song! })],
      ['reorder', () => as(bob).project.reorder.mutate({ projectId: project, orderedSongIds: [song!] })],
      [
        'setPinnedVersion',
        () => as(bob).project.setPinnedVersion.mutate({ projectId: project, songId: song!, versionId: null }),
      ],
      [
        'setPinnedVersion of her version',
        () =>
          as(bob).project.setPinnedVersion.mutate({
            projectId: bobProject,
            songId: bobSong!,
            versionId: version!.id,
          }),
      ],
      ['listVersions', () => as(bob).song.listVersions.query({ songId: song!, limit: 5 })],
      ['restoreProject', () => as(bob).trash.restoreProject.mutate({ id: project })],
      ['purgeProject', () => as(bob).trash.purgeProject.mutate({ id: project })],
      ['purgeSong', () => as(bob).trash.purgeSong.mutate({ id: song! })],
    ];
    for (const [name, attempt] of attempts) {
      const error = await failure(attempt());
      expect([name, error.data?.code]).toEqual([name, 'NOT_FOUND']);
    }
    expect(await snapshot()).toEqual(before);
    expect(await memberIds(bob, bobProject)).toEqual([]);
  });

  test('setSongs, addSong and reorder keep the order given; reorder must permute the members', async () => {
    const id = await newProject(alice);
    const [a, b, c, d] = await newSongs(alice, 4);
    await as(alice).project.setSongs.mutate({ projectId: id, songIds: [c!, a!] });
    await as(alice).project.addSong.mutate({ projectId: id, songId: b! });
    await as(alice).project.addSong.mutate({ projectId: id, songId: c! });
    expect(await memberIds(alice, id)).toEqual([c, a, b]);
    await as(alice).project.reorder.mutate({ projectId: id, orderedSongIds: [b!, c!, a!] });
    expect(await memberIds(alice, id)).toEqual([b, c, a]);
    for (const orderedSongIds of [
      [b!, c!],
      [b!, c!, a!, d!],
      [b!, b!, c!],
    ]) {
      const error = await failure(as(alice).project.reorder.mutate({ projectId: id, orderedSongIds }));
      expect(error.data?.code).toBe('BAD_REQUEST');
    }
    expect(await memberIds(alice, id)).toEqual([b, c, a]);
    await as(alice).project.removeSong.mutate({ projectId: id, songId: c! });
    expect(await memberIds(alice, id)).toEqual([b, a]);
  });

  test('a pin shows its version; a version of another song is not found; null follows the latest', async () => {
    const name = uid('Pins');
    const id = await newProject(alice, name);
    const [song, other] = await newSongs(alice, 2);
    await as(alice).project.setSongs.mutate({ projectId: id, songIds: [song!] });
    const [first] = (await as(alice).song.listVersions.query({ songId: song!, limit: 1 })).items;
    const [foreign] = (await as(alice).song.listVersions.query({ songId: other!, limit: 1 })).items;
    await as(alice).song.update.mutate({
      id: song!,
      data: { lyrics: 'rewritten' },
      versionPreferences: { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 },
    });
    await as(alice).project.setPinnedVersion.mutate({ projectId: id, songId: song!, versionId: first!.id });
    const pinned = (await as(alice).project.getById.query({ id })).songs[0]!;
    expect(pinned.membership).toMatchObject({
      pinnedVersionId: first!.id,
      pinnedVersion: { versionNumber: 1, lyrics: `${song} words` },
    });
    expect(pinned.song.lyrics).toBe('rewritten');
    const versions = await as(alice).song.listVersions.query({ songId: song!, limit: 10 });
    expect(versions.items.map((v) => v.pinnedInProjects)).toEqual([
      [],
      [{ projectId: id, projectName: name }],
    ]);

    const wrong = await failure(
      as(alice).project.setPinnedVersion.mutate({ projectId: id, songId: song!, versionId: foreign!.id }),
    );
    expect(wrong.data?.code).toBe('NOT_FOUND');
    await as(alice).project.setPinnedVersion.mutate({ projectId: id, songId: song!, versionId: null });
    const free = (await as(alice).project.getById.query({ id })).songs[0]!.membership;
    expect(free.pinnedVersionId).toBeNull();
    expect(free).not.toHaveProperty('pinnedVersion');
  });

  test('a trashed song leaves the project until restored; a purge ends its membership', async () => {
    const id = await newProject(alice);
    const [keep, bin] = await newSongs(alice, 2);
    await as(alice).project.setSongs.mutate({ projectId: id, songIds: [keep!, bin!] });
    await as(alice).user.patchPreferences.mutate({ general: { trashEnabled: true } });
    await as(alice).song.delete.mutate({ id: bin! });
    expect(await memberIds(alice, id)).toEqual([keep]);
    expect((await as(alice).project.list.query()).find((p) => p.id === id)?.songCount).toBe(1);
    // The membership the caller cannot see survives a whole new list.
    await as(alice).project.setSongs.mutate({ projectId: id, songIds: [keep!] });
    await as(alice).trash.restoreSong.mutate({ id: bin! });
    expect(await memberIds(alice, id)).toEqual([keep, bin]);
    expect((await as(alice).song.list.query()).find((s) => s.id === bin)?.projectIds).toEqual([id]);

    await as(alice).song.delete.mutate({ id: bin! });
    await as(alice).trash.purgeSong.mutate({ id: bin! });
    await as(alice)
      .trash.restoreSong.mutate({ id: bin! })
      .catch(() => undefined);
    expect(await memberIds(alice, id)).toEqual([keep]);
    expect(service.rows('SELECT * FROM project_songs WHERE song_id = ?', bin)).toEqual([]);
  });

  test.each([
    { trash: true, trashed: true },
    { trash: false, trashed: false },
  ])(
    'a delete with the trash $trash answers trashed $trashed; its songs stay',
    async ({ trash, trashed }) => {
      const user = await service.createUser();
      await as(user).user.patchPreferences.mutate({ general: { trashEnabled: trash } });
      const id = await newProject(user);
      const [song] = await newSongs(user, 1);
      await as(user).project.addSong.mutate({ projectId: id, songId: song! });
      expect(await as(user).project.delete.mutate({ id })).toEqual({ trashed });
      expect(await as(user).project.list.query()).toEqual([]);
      expect((await failure(as(user).project.getById.query({ id }))).data?.code).toBe('NOT_FOUND');
      expect((await as(user).trash.list.query()).items.map((i) => [i.type, i.id, i.songCount])).toEqual(
        trashed ? [['project', id, 1]] : [],
      );
      expect((await as(user).song.list.query()).map((s) => [s.id, s.projectIds])).toEqual([[song, []]]);
    },
  );
});

// A create or rename costs the same at 13,000 projects as at 10: the name is found in an index of live names, not
// among every name the account has.
test("a project create and rename find the name by its key, never reading the account's other projects", () => {
  const scratch = mkdtempSync(join(tmpdir(), 'versari-names-'));
  try {
    const path = join(scratch, 'service.sqlite');
    openDatabase(path).close();
    const run: string[] = [];
    const db = new Database(path, { verbose: (sql) => run.push(String(sql)) });
    db.pragma('foreign_keys = ON');
    db.exec("INSERT INTO users (id, email, created_at) VALUES ('u1', 'a@example.com', 0)");
    const store = new ProjectStore(db, testClock());
    const caller = { userId: 'u1', sessionId: '', signedInAt: 0 };
    for (let i = 0; i < 20; i++) store.create(caller, { name: `Project ${i}`, type: 'album' });
    run.length = 0;
    const { id } = store.create(caller, { name: 'New', type: 'album' });
    store.update(caller, id, undefined, { name: 'Renamed' });
    const reads = run.flatMap((sql) =>
      (db.prepare(`EXPLAIN QUERY PLAN ${sql}`).all() as { detail: string }[])
        .map((step) => step.detail)
        .filter((detail) => /^(SCAN|SEARCH) projects\b/.test(detail)),
    );
    expect(reads.length).toBeGreaterThan(0);
    // Keyed by the project's id, or by the account and the name's key: never the account alone.
    for (const read of reads) expect(read).toMatch(/\((id=\?|user_id=\? AND name_key=\?)\)$/);
    db.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
