import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';

let n = 0;
const songId = () => `song_v${++n}_${Math.random().toString(36).slice(2, 8)}`;
const anyChange = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0 };

describe('song versions: changes, restore and delete', () => {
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

  /** A song of alice's saved once per lyrics, each save a version. */
  async function songWith(...takes: string[]): Promise<string> {
    const id = songId();
    const [first = '', ...rest] = takes;
    await as(alice).song.create.mutate({ id, title: 'Takes', lyrics: first });
    for (const lyrics of rest) {
      clock.advance(1000);
      await as(alice).song.update.mutate({ id, data: { lyrics }, versionPreferences: anyChange });
    }
    return id;
  }
  const versions = async (id: string) =>
    (await as(alice).song.listVersions.query({ songId: id, limit: 100 })).items;

  test('each version counts the lines added and removed since the one before it', async () => {
    const id = await songWith('a\nb', 'a\nc\nd', 'c\nd');
    expect((await versions(id)).map((v) => [v.versionNumber, v.changes.summary])).toEqual([
      [3, { addedLines: 0, removedLines: 1 }],
      [2, { addedLines: 2, removedLines: 1 }],
      [1, { addedLines: 2, removedLines: 0 }],
    ]);
  });

  test('a restore makes the old lyrics current as a new version, keeps the replaced ones and reaches a pull', async () => {
    const id = await songWith('first', 'second');
    // A save the version rules skip: the restore must not lose it.
    await as(alice).song.update.mutate({
      id,
      data: { lyrics: 'unkept' },
      versionPreferences: { minCharDiffForVersion: 1000, minSecondsBetweenVersions: 0 },
    });
    const { nextCursor } = await as(alice).song.listChangedSince.query({ cursor: null });
    clock.advance(1000);
    const restored = await as(alice).song.restoreVersion.mutate({ songId: id, versionNumber: 1 });
    expect(restored.lyrics).toBe('first');
    expect((await versions(id)).map((v) => [v.versionNumber, v.lyrics])).toEqual([
      [4, 'first'],
      [3, 'unkept'],
      [2, 'second'],
      [1, 'first'],
    ]);
    const pulled = await as(alice).song.listChangedSince.query({ cursor: nextCursor });
    expect(pulled.changed.map((s) => [s.id, s.lyrics])).toEqual([[id, 'first']]);
  });

  test('deleting a pinned version clears its pin; the last version cannot go', async () => {
    const id = await songWith('one', 'two');
    const project = await service.hook<{ id: string }>('/test/projects', { userId: alice.id, name: 'EP' });
    await as(alice).project.addSong.mutate({ projectId: project.id, songId: id });
    const [, first] = await versions(id);
    await as(alice).project.setPinnedVersion.mutate({
      projectId: project.id,
      songId: id,
      versionId: first!.id,
    });
    const linked = async () => (await as(alice).song.list.query()).find((s) => s.id === id)?.projectLinks;
    expect(await linked()).toEqual([{ projectId: project.id, pinnedVersionId: first!.id }]);

    await as(alice).song.deleteVersion.mutate({ songId: id, versionNumber: 1 });
    expect((await versions(id)).map((v) => v.versionNumber)).toEqual([2]);
    expect(await linked()).toEqual([{ projectId: project.id, pinnedVersionId: null }]);
    const last = await failure(as(alice).song.deleteVersion.mutate({ songId: id, versionNumber: 2 }));
    expect(last.data?.code).toBe('BAD_REQUEST');
    expect((await versions(id)).map((v) => v.versionNumber)).toEqual([2]);
  });

  test('deleting the newest version never frees its number: the next save and a restore go on above it', async () => {
    const id = await songWith('one', 'two', 'three');
    await as(alice).song.deleteVersion.mutate({ songId: id, versionNumber: 3 });
    clock.advance(1000);
    await as(alice).song.update.mutate({ id, data: { lyrics: 'four' }, versionPreferences: anyChange });
    expect((await versions(id)).map((v) => [v.versionNumber, v.lyrics])).toEqual([
      [4, 'four'],
      [2, 'two'],
      [1, 'one'],
    ]);
    await as(alice).song.deleteVersion.mutate({ songId: id, versionNumber: 4 });
    clock.advance(1000);
    // The restore keeps the replaced lyrics first ("four", whose version went), then the restored ones.
    await as(alice).song.restoreVersion.mutate({ songId: id, versionNumber: 1 });
    expect((await versions(id)).map((v) => [v.versionNumber, v.lyrics])).toEqual([
      [6, 'one'],
      [5, 'four'],
      [2, 'two'],
      [1, 'one'],
    ]);
  });

  test.each([
    { name: "another account's song", who: 'bob', version: 1, code: 'NOT_FOUND' },
    { name: 'a version the song lacks', who: 'alice', version: 9, code: 'NOT_FOUND' },
    { name: 'version number 0', who: 'alice', version: 0, code: 'BAD_REQUEST' },
  ] as const)('restore and delete of $name: $code, nothing changed', async ({ who, version, code }) => {
    const id = await songWith('kept', 'newest');
    const caller = as(who === 'bob' ? bob : alice);
    const ref = { songId: id, versionNumber: version };
    expect((await failure(caller.song.restoreVersion.mutate(ref))).data?.code).toBe(code);
    expect((await failure(caller.song.deleteVersion.mutate(ref))).data?.code).toBe(code);
    expect((await versions(id)).map((v) => v.lyrics)).toEqual(['newest', 'kept']);
  });

  test.each([0, 101])('listVersions with limit %i is a bad request', async (limit) => {
    const id = await songWith('x');
    expect((await failure(as(alice).song.listVersions.query({ songId: id, limit }))).data?.code).toBe(
      'BAD_REQUEST',
    );
  });
});
