// Pushes sent again with their change id get the answer they had, while what the service remembers for them
// grows with the songs, not with the saves.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService, type TestUser } from '../testing.js';
import { MAX_APPLIED_CHANGES_PER_ACCOUNT } from './songs.js';

const HOUR = 3_600_000;
/** Every save a version, all of them kept: each replay finds its content among them. */
const everyChange = { minCharDiffForVersion: 0, minSecondsBetweenVersions: 0, maxVersionsPerSong: 1000 };

describe('remembered change answers', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());

  const as = (user: TestUser) => service.client({ token: user.token });
  const remembered = (user: TestUser) =>
    service.rows<{ n: number; chars: number }>(
      'SELECT COUNT(*) AS n, COALESCE(SUM(LENGTH(answer)), 0) AS chars FROM applied_changes WHERE user_id = ?',
      user.id,
    )[0] as { n: number; chars: number };

  test('300 saves of a 50 KB song remember about one copy of it, and each replay answers as it did', async () => {
    const user = await service.createUser();
    const client = as(user);
    const base = 'la '.repeat(17_000);
    const created = await client.song.create.mutate({
      id: 'song_long',
      changeId: 'c0',
      title: 'Long',
      lyrics: base,
    });
    const answers = [created];
    for (let i = 1; i <= 300; i++) {
      clock.advance(1000);
      answers.push(
        await client.song.update.mutate({
          id: 'song_long',
          changeId: `c${i}`,
          data: { title: 'Long', lyrics: `${base}${i}` },
          versionPreferences: everyChange,
        }),
      );
    }
    const { n, chars } = remembered(user);
    expect(n).toBe(301);
    // One whole answer (the latest), the rest a few hundred characters each.
    expect(chars).toBeLessThan(base.length * 2 + 301 * 400);
    for (const i of [0, 1, 150, 299, 300]) {
      const again =
        i === 0
          ? await client.song.create.mutate({ id: 'song_long', changeId: 'c0', title: 'Other', lyrics: '' })
          : await client.song.update.mutate({
              id: 'song_long',
              changeId: `c${i}`,
              data: { title: 'Long', lyrics: 'not applied' },
            });
      expect(again).toEqual(answers[i]);
    }
    expect((await client.song.list.query())[0]?.lyrics).toBe(`${base}300`);
  });

  test('a replay whose content no version kept answers the content now, with the times answered then', async () => {
    const user = await service.createUser();
    const client = as(user);
    const created = await client.song.create.mutate({ id: 'song_gone', title: 'Gone', lyrics: 'one' });
    const first = await client.song.update.mutate({
      id: 'song_gone',
      changeId: 'u1',
      data: { title: 'Gone', lyrics: 'two' },
      baseUpdatedAt: created.updatedAt,
      editedAt: created.updatedAt,
    });
    // Within the default rules' minute: no version keeps "two".
    clock.advance(1000);
    const second = await client.song.update.mutate({
      id: 'song_gone',
      changeId: 'u2',
      data: { title: 'Gone', lyrics: 'three' },
    });
    const again = await client.song.update.mutate({ id: 'song_gone', changeId: 'u1', data: { lyrics: 'x' } });
    expect(second.updatedAt).not.toBe(first.updatedAt);
    expect(again).toEqual({ ...first, lyrics: 'three' });
    expect((await client.song.list.query())[0]?.lyrics).toBe('three');
  });

  test('an account remembers its newest 10,000 change ids; another account keeps all of its own', async () => {
    const busy = await service.createUser();
    const quiet = await service.createUser();
    await as(quiet).song.create.mutate({ id: 'song_quiet', changeId: 'q1', title: 'Q', lyrics: '' });
    await as(busy).song.create.mutate({ id: 'song_busy', title: 'B', lyrics: '' });
    const total = MAX_APPLIED_CHANGES_PER_ACCOUNT + 50;
    const calls = 50;
    for (let start = 0; start < total; start += calls) {
      const batch = Array.from({ length: calls }, (_, i) => start + i);
      await Promise.all(
        batch.map((i) =>
          as(busy).song.update.mutate({
            id: 'song_busy',
            changeId: `b${i}`,
            data: { title: 'B', lyrics: `${i}` },
          }),
        ),
      );
      clock.advance(1);
    }
    expect(remembered(busy).n).toBe(total);
    // The bound is applied with the hourly pruning, at the next push.
    clock.advance(HOUR + 1);
    await as(busy).song.update.mutate({
      id: 'song_busy',
      changeId: 'last',
      data: { title: 'B', lyrics: 'last' },
    });
    expect(remembered(busy).n).toBe(MAX_APPLIED_CHANGES_PER_ACCOUNT);
    expect(
      service.rows("SELECT 1 FROM applied_changes WHERE user_id = ? AND change_id = 'last'", busy.id),
    ).toHaveLength(1);
    expect(remembered(quiet).n).toBe(1);
  }, 120_000);
});
