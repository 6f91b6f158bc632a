import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';
import { charDifference } from './songs.js';

const DAY = 86_400_000;
let n = 0;
const songId = () => `song_${++n}_${Math.random().toString(36).slice(2, 8)}`;

describe('songs', () => {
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
  const setTrash = (user: TestUser, general: Record<string, unknown>) =>
    as(user).user.patchPreferences.mutate({ general });

  test('a create is stored as sent and listed with its projects', async () => {
    const project = await service.hook<{ id: string }>('/test/projects', { userId: alice.id, name: 'Album' });
    const id = songId();
    const created = await as(alice).song.create.mutate({
      id,
      title: 'First',
      lyrics: 'la la',
      bpm: 0,
      key: 'C',
      metronomeSettings: { enabled: true, bpm: 90 },
      projectId: project.id,
    });
    expect(created).toEqual({
      id,
      title: 'First',
      lyrics: 'la la',
      bpm: 0,
      key: 'C',
      genre: null,
      metronomeSettings: { enabled: true, bpm: 90 },
      createdAt: new Date(clock.now()).toISOString(),
      updatedAt: new Date(clock.now()).toISOString(),
      deletedAt: null,
    });
    const listed = (await as(alice).song.list.query()).find((s) => s.id === id);
    expect(listed?.projectIds).toEqual([project.id]);
    expect(await as(bob).song.list.query()).toEqual([]);
  });

  test("a repeated create of your own id answers the stored song; another account's id is a conflict", async () => {
    const id = songId();
    const first = await as(alice).song.create.mutate({ id, title: 'Once', lyrics: 'original' });
    clock.advance(1000);
    expect(await as(alice).song.create.mutate({ id, title: 'Twice', lyrics: 'changed' })).toEqual(first);
    const clash = await failure(as(bob).song.create.mutate({ id, title: 'Mine', lyrics: '' }));
    expect(clash.data?.code).toBe('CONFLICT');
    expect((await as(alice).song.list.query()).find((s) => s.id === id)?.lyrics).toBe('original');
  });

  test('a project of another account files nothing', async () => {
    const project = await service.hook<{ id: string }>('/test/projects', {
      userId: bob.id,
      name: 'Bob only',
    });
    const id = songId();
    await as(alice).song.create.mutate({ id, title: 'Lonely', lyrics: '', projectId: project.id });
    expect((await as(alice).song.list.query()).find((s) => s.id === id)?.projectIds).toEqual([]);
    expect(await as(alice).project.list.query()).not.toContainEqual(
      expect.objectContaining({ id: project.id }),
    );
  });

  test.each([
    { name: 'an empty id', input: { id: '', title: 't', lyrics: '' }, field: 'id' },
    { name: 'an id with a slash', input: { id: 'a/b', title: 't', lyrics: '' }, field: 'id' },
    { name: 'an id of 129 characters', input: { id: 'a'.repeat(129), title: 't', lyrics: '' }, field: 'id' },
    {
      name: 'a title of 1,001 characters',
      input: { id: 'song_t', title: 'x'.repeat(1001), lyrics: '' },
      field: 'title',
    },
    { name: 'a bpm of 1000', input: { id: 'song_b', title: 't', lyrics: '', bpm: 1000 }, field: 'bpm' },
    { name: 'a negative bpm', input: { id: 'song_n', title: 't', lyrics: '', bpm: -1 }, field: 'bpm' },
  ])('a create with $name is refused naming the field, and nothing is written', async ({ input, field }) => {
    const before = await as(alice).song.list.query();
    const error = await failure(as(alice).song.create.mutate(input));
    expect(error.data?.code).toBe('BAD_REQUEST');
    expect(error.message.startsWith(`${field}: `)).toBe(true);
    expect(await as(alice).song.list.query()).toEqual(before);
  });

  test.each([
    {
      name: 'an empty title and 1,000,000 characters of lyrics',
      input: { title: '', lyrics: 'x'.repeat(1_000_000) },
    },
    {
      name: 'the largest id and bpm',
      input: { title: 't', lyrics: '', bpm: 999 },
      id: 'A-z_9'.repeat(25) + 'abc',
    },
  ])('a create with $name is accepted', async ({ input, id }) => {
    await expect(as(alice).song.create.mutate({ id: id ?? songId(), ...input })).resolves.toMatchObject(
      input,
    );
  });

  test('updates raise updatedAt by at least a millisecond even when the clock stands still', async () => {
    const id = songId();
    const created = await as(alice).song.create.mutate({ id, title: 'Tick', lyrics: '' });
    const one = await as(alice).song.update.mutate({
      id,
      data: { title: 'Tick', lyrics: 'a' },
      versionPreferences: null,
    });
    const two = await as(alice).song.update.mutate({
      id,
      data: { title: 'Tick', lyrics: 'b' },
      versionPreferences: null,
    });
    expect(Date.parse(one.updatedAt) - Date.parse(created.updatedAt)).toBe(1);
    expect(Date.parse(two.updatedAt) - Date.parse(one.updatedAt)).toBe(1);
    expect(one).toMatchObject({ conflict: false, conflictOutcome: null });
  });

  test('an update replaces the optional fields the device no longer has', async () => {
    const id = songId();
    await as(alice).song.create.mutate({ id, title: 'Meta', lyrics: '', bpm: 120, key: 'D', genre: 'Folk' });
    const updated = await as(alice).song.update.mutate({
      id,
      data: { title: 'Meta', lyrics: 'x', bpm: 0 },
      versionPreferences: null,
    });
    expect(updated).toMatchObject({ bpm: 0, key: null, genre: null });
  });

  // The stored copy is at T; the pushed change was based on baseUpdatedAt and edited at editedAt.
  test.each([
    { base: 0, edited: 5, conflict: false, outcome: null, wins: 'incoming' },
    { base: -10, edited: 5, conflict: true, outcome: 'apply-incoming', wins: 'incoming' },
    { base: -10, edited: 0, conflict: true, outcome: 'apply-incoming', wins: 'incoming' },
    { base: -10, edited: -1, conflict: true, outcome: 'keep-service', wins: 'service' },
    { base: -10, edited: undefined, conflict: true, outcome: 'keep-service', wins: 'service' },
    { base: undefined, edited: undefined, conflict: false, outcome: null, wins: 'incoming' },
  ])(
    'base T$base, edited T$edited: conflict $conflict, $outcome',
    async ({ base, edited, conflict, outcome, wins }) => {
      const id = songId();
      const created = await as(alice).song.create.mutate({ id, title: 'Both', lyrics: 'service copy' });
      const t = Date.parse(created.updatedAt);
      clock.advance(100);
      const iso = (offset: number | undefined) =>
        offset === undefined ? undefined : new Date(t + offset).toISOString();
      const answer = await as(alice).song.update.mutate({
        id,
        data: { title: 'Both', lyrics: 'device copy' },
        baseUpdatedAt: iso(base),
        editedAt: iso(edited),
        versionPreferences: {},
      });
      expect(answer.conflict).toBe(conflict);
      expect(answer.conflictOutcome).toBe(outcome);
      expect(answer.lyrics).toBe(wins === 'incoming' ? 'device copy' : 'service copy');
      const exported = (await as(alice).user.exportMyData.query()) as {
        songVersions: { songId: string; reason: string; lyrics: string }[];
      };
      const kept = exported.songVersions
        .filter((v) => v.songId === id && v.reason === 'conflict')
        .map((v) => v.lyrics);
      expect(kept).toEqual(conflict ? [wins === 'incoming' ? 'service copy' : 'device copy'] : []);
    },
  );

  test('an edit time from the future counts as the time it arrived', async () => {
    const id = songId();
    const created = await as(alice).song.create.mutate({ id, title: 'Ahead', lyrics: 'service copy' });
    const stale = new Date(Date.parse(created.updatedAt) - 10).toISOString();
    const push = (lyrics: string) =>
      as(alice).song.update.mutate({
        id,
        data: { title: 'Ahead', lyrics },
        baseUpdatedAt: stale,
        editedAt: '2099-01-01T00:00:00.000Z',
        versionPreferences: {},
      });
    // The service's clock was set back after the stored copy arrived: an edit arriving now is older than it.
    clock.advance(-60_000);
    const behind = await push('device copy');
    expect([behind.conflictOutcome, behind.lyrics]).toEqual(['keep-service', 'service copy']);
    const kept = service.rows<{ content_updated_at: number }>(
      "SELECT content_updated_at FROM song_versions WHERE song_id = ? AND reason = 'conflict'",
      id,
    );
    expect(kept).toEqual([{ content_updated_at: clock.now() }]);
    // Once the clock is past the stored copy, the edit arriving is the later one.
    clock.advance(60_001);
    const ahead = await push('device copy');
    expect([ahead.conflictOutcome, ahead.lyrics]).toEqual(['apply-incoming', 'device copy']);
  });

  test('of 20 concurrent updates on one base exactly one applies, the rest keep the service copy', async () => {
    const id = songId();
    const created = await as(alice).song.create.mutate({ id, title: 'Race', lyrics: 'start' });
    const clients = Array.from({ length: 20 }, () => as(alice));
    const answers = await Promise.all(
      clients.map((client, i) =>
        client.song.update.mutate({
          id,
          data: { title: 'Race', lyrics: `device ${i}` },
          baseUpdatedAt: created.updatedAt,
          editedAt: created.updatedAt,
          versionPreferences: null,
        }),
      ),
    );
    const applied = answers.filter((a) => !a.conflict);
    expect(applied).toHaveLength(1);
    expect(answers.filter((a) => a.conflictOutcome === 'keep-service')).toHaveLength(19);
    const stored = (await as(alice).song.list.query()).find((s) => s.id === id);
    expect(stored?.lyrics).toBe(applied[0]?.lyrics);
  });

  test('updates and deletes of a song of another account, or of none, are not found', async () => {
    const id = songId();
    await as(alice).song.create.mutate({ id, title: 'Private', lyrics: 'secret' });
    for (const target of [id, 'song_nothing']) {
      const update = await failure(
        as(bob).song.update.mutate({ id: target, data: { lyrics: 'stolen' }, versionPreferences: null }),
      );
      expect(update.data?.code).toBe('NOT_FOUND');
      expect((await failure(as(bob).song.delete.mutate({ id: target }))).data?.code).toBe('NOT_FOUND');
    }
    expect((await as(alice).song.list.query()).find((s) => s.id === id)?.lyrics).toBe('secret');
  });

  test('a delete with the trash on trashes, repeats as trashed, and a trashed song takes updates', async () => {
    await setTrash(alice, { trashEnabled: true, trashRetentionDays: 30 });
    const id = songId();
    await as(alice).song.create.mutate({ id, title: 'Binned', lyrics: '' });
    expect(await as(alice).song.delete.mutate({ id })).toEqual({ trashed: true });
    expect(await as(alice).song.delete.mutate({ id })).toEqual({ trashed: true });
    expect((await as(alice).song.list.query()).map((s) => s.id)).not.toContain(id);
    const trash = await as(alice).trash.list.query();
    const item = trash.items.find((i) => i.id === id);
    expect(item).toEqual({
      type: 'song',
      id,
      name: 'Binned',
      deletedAt: new Date(clock.now()).toISOString(),
      purgesAt: new Date(clock.now() + 30 * DAY).toISOString(),
      songCount: null,
    });
    expect(trash.count).toBe(trash.items.length);
    const updated = await as(alice).song.update.mutate({
      id,
      data: { title: 'Binned', lyrics: 'late edit' },
      versionPreferences: null,
    });
    expect(updated.deletedAt).not.toBeNull();
    expect(updated.lyrics).toBe('late edit');
  });

  test('a delete with the trash off removes the song for good', async () => {
    await setTrash(bob, { trashEnabled: false });
    const id = songId();
    await as(bob).song.create.mutate({ id, title: 'Gone', lyrics: '' });
    expect(await as(bob).song.delete.mutate({ id })).toEqual({ trashed: false });
    expect((await as(bob).trash.list.query()).items.map((i) => i.id)).not.toContain(id);
    expect((await failure(as(bob).song.delete.mutate({ id }))).data?.code).toBe('NOT_FOUND');
    await setTrash(bob, { trashEnabled: true });
  });

  test('a trash setting of the wrong type counts as on', async () => {
    await setTrash(bob, { trashEnabled: 'no', trashRetentionDays: 'forever' });
    const id = songId();
    await as(bob).song.create.mutate({ id, title: 'Safe', lyrics: '' });
    expect(await as(bob).song.delete.mutate({ id })).toEqual({ trashed: true });
    const item = (await as(bob).trash.list.query()).items.find((i) => i.id === id);
    expect(item?.purgesAt).toBe(new Date(clock.now() + 30 * DAY).toISOString());
  });

  test('cursor pulls give what changed since, with trashed and purged ids as tombstones', async () => {
    const carol = await service.createUser();
    const client = as(carol);
    const keep = songId();
    const trash = songId();
    const purge = songId();
    for (const id of [keep, trash, purge]) await client.song.create.mutate({ id, title: id, lyrics: '' });
    const full = await client.song.listChangedSince.query({ cursor: null });
    expect(full.changed.map((s) => s.id).sort()).toEqual([keep, trash, purge].sort());
    expect(full.tombstoned).toEqual([]);
    expect(full.nextCursor).toMatch(/^v1\.\d+$/);

    const quiet = await client.song.listChangedSince.query({ cursor: full.nextCursor });
    expect(quiet).toEqual({ changed: [], tombstoned: [], nextCursor: full.nextCursor });

    await client.song.update.mutate({
      id: keep,
      data: { title: keep, lyrics: 'new' },
      versionPreferences: null,
    });
    await client.song.delete.mutate({ id: trash });
    await client.user.patchPreferences.mutate({ general: { trashEnabled: false } });
    await client.song.delete.mutate({ id: purge });
    // Another account's activity never shows up in this account's pull.
    await as(alice).song.create.mutate({ id: songId(), title: 'elsewhere', lyrics: '' });

    const since = await client.song.listChangedSince.query({ cursor: full.nextCursor });
    expect(since.changed.map((s) => [s.id, s.lyrics])).toEqual([[keep, 'new']]);
    expect(since.tombstoned.sort()).toEqual([trash, purge].sort());
    const again = await client.song.listChangedSince.query({ cursor: null });
    expect(again.changed.map((s) => s.id)).toEqual([keep]);
  });

  test("an account's cursor moves with its own writes only, never with another account's", async () => {
    const dana = await service.createUser();
    const erin = await service.createUser();
    const mine = songId();
    await as(dana).song.create.mutate({ id: mine, title: 'Mine', lyrics: '' });
    const before = (await as(dana).song.listChangedSince.query({ cursor: null })).nextCursor;
    const theirs = songId();
    await as(erin).song.create.mutate({ id: theirs, title: 'Theirs', lyrics: '' });
    await as(erin).song.update.mutate({
      id: theirs,
      data: { title: 'Theirs', lyrics: 'x' },
      versionPreferences: null,
    });
    await as(erin).song.delete.mutate({ id: theirs });
    await as(erin).trash.restoreSong.mutate({ id: theirs });
    expect(await as(dana).song.listChangedSince.query({ cursor: before })).toEqual({
      changed: [],
      tombstoned: [],
      nextCursor: before,
    });
    await as(dana).song.update.mutate({
      id: mine,
      data: { title: 'Mine', lyrics: 'y' },
      versionPreferences: null,
    });
    const after = await as(dana).song.listChangedSince.query({ cursor: before });
    expect(after.changed.map((s) => [s.id, s.lyrics])).toEqual([[mine, 'y']]);
    expect(after.nextCursor).not.toBe(before);
    // Erin's cursor, given before Dana's write, still brings Erin nothing new.
    const erinNow = (await as(erin).song.listChangedSince.query({ cursor: null })).nextCursor;
    await as(dana).song.create.mutate({ id: songId(), title: 'More', lyrics: '' });
    expect((await as(erin).song.listChangedSince.query({ cursor: erinNow })).nextCursor).toBe(erinNow);
  });

  test.each(['v2.1', 'v1.', 'v1.-3', 'garbage'])('the cursor %s is refused', async (cursor) => {
    const error = await failure(as(alice).song.listChangedSince.query({ cursor }));
    expect(error.data?.code).toBe('BAD_REQUEST');
    expect(error.message).toMatch(/^cursor/);
  });

  test('a cursor from ahead of this database gets every live song', async () => {
    const all = await as(alice).song.listChangedSince.query({ cursor: 'v1.999999999' });
    expect(all.changed.length).toBe((await as(alice).song.list.query()).length);
  });

  test('classification tells owned, foreign and unknown ids apart, up to 500 at once', async () => {
    const mine = songId();
    const theirs = songId();
    await as(alice).song.create.mutate({ id: mine, title: '', lyrics: '' });
    await as(bob).song.create.mutate({ id: theirs, title: '', lyrics: '' });
    const answer = await as(alice).sync.classifyIds.mutate({
      entityType: 'song',
      ids: [mine, theirs, 'song_unheard'],
    });
    expect(answer).toEqual({ owned: [mine], foreign: [theirs], unknown: ['song_unheard'] });
    const ids = Array.from({ length: 500 }, (_, i) => `song_many_${i}`);
    expect((await as(alice).sync.classifyIds.mutate({ entityType: 'project', ids })).unknown).toHaveLength(
      500,
    );
    const tooMany = await failure(
      as(alice).sync.classifyIds.mutate({ entityType: 'song', ids: [...ids, 'one more'] }),
    );
    expect(tooMany.data?.code).toBe('BAD_REQUEST');
    expect(tooMany.message).toMatch(/^ids: /);
  });

  test("versions follow the account's rules, clamped into range", async () => {
    const id = songId();
    await as(alice).song.create.mutate({ id, title: 'Drafts', lyrics: '' });
    const rules = {
      maxVersionsPerSong: -5,
      minCharDiffForVersion: 3,
      minSecondsBetweenVersions: 999_999,
      autoPrune: 'yes',
    };
    await as(alice).song.update.mutate({ id, data: { lyrics: 'abcdef' }, versionPreferences: rules });
    await as(alice).song.update.mutate({
      id,
      data: { lyrics: 'abcdefgh' },
      versionPreferences: { ...rules, minSecondsBetweenVersions: 0 },
    });
    clock.advance(86_400_000);
    await as(alice).song.update.mutate({ id, data: { lyrics: 'xyz' }, versionPreferences: rules });
    const exported = (await as(alice).user.exportMyData.query()) as {
      songVersions: { songId: string; lyrics: string }[];
    };
    // The created content is kept; the first save comes too soon; the next differs from it by 8 characters and
    // is kept; a day later the third is kept too.
    expect(exported.songVersions.filter((v) => v.songId === id).map((v) => v.lyrics)).toEqual([
      '',
      'abcdefgh',
      'xyz',
    ]);
  });

  test('the created and each saved content are versions, newest first, the newest equal to the song', async () => {
    const id = songId();
    await as(alice).song.create.mutate({ id, title: 'Takes', lyrics: 'first take' });
    const anyChange = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 };
    for (const lyrics of ['second take', 'third take'])
      await as(alice).song.update.mutate({
        id,
        data: { title: 'Takes', lyrics },
        versionPreferences: anyChange,
      });
    const listed = await as(alice).song.listVersions.query({ songId: id, limit: 2 });
    expect(listed.items.map((v) => [v.versionNumber, v.lyrics])).toEqual([
      [3, 'third take'],
      [2, 'second take'],
    ]);
    expect(listed.hasMore).toBe(true);
    const all = await as(alice).song.listVersions.query({ songId: id, limit: 100 });
    expect(all.items.map((v) => v.versionNumber)).toEqual([3, 2, 1]);
    expect(all.hasMore).toBe(false);
    expect(all.items[0]?.lyrics).toBe((await as(alice).song.list.query()).find((s) => s.id === id)?.lyrics);
    expect((await failure(as(bob).song.listVersions.query({ songId: id, limit: 5 }))).data?.code).toBe(
      'NOT_FOUND',
    );
  });
});

describe('trash retention', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());

  test.each([
    { days: 7, after: 7 * DAY - 1, purged: false },
    { days: 7, after: 7 * DAY, purged: true },
    { days: null, after: 3650 * DAY, purged: false },
  ])('trashed with retention $days, $after ms later: purged $purged', async ({ days, after, purged }) => {
    const user = await service.createUser();
    const before = service.client({ token: user.token });
    await before.user.patchPreferences.mutate({ general: { trashEnabled: true, trashRetentionDays: days } });
    const id = songId();
    await before.song.create.mutate({ id, title: 'Old', lyrics: '' });
    await before.song.delete.mutate({ id });
    const { nextCursor } = await before.song.listChangedSince.query({ cursor: null });
    clock.advance(after);
    // Sessions last 30 days; a long wait needs a fresh one.
    const { token } = await service.hook<{ token: string }>('/test/sessions', { userId: user.id });
    const client = service.client({ token });
    expect(await client.trash.purgeExpired.mutate()).toEqual(
      purged ? { purged: 1, purgedSongIds: [id] } : { purged: 0, purgedSongIds: [] },
    );
    expect((await client.trash.list.query()).count).toBe(purged ? 0 : 1);
    expect((await client.song.listChangedSince.query({ cursor: nextCursor })).tombstoned).toEqual(
      purged ? [id] : [],
    );
  });
});

test.each([
  ['abc', 'abc', 0],
  ['abc', 'abd', 1],
  ['', 'hello', 5],
  ['hello world', 'hello there world', 6],
])('charDifference(%j, %j) is %i', (a, b, expected) => {
  expect(charDifference(a, b)).toBe(expected);
});
