import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, testClock, type TestService } from '../testing.js';
import { failure } from '../testSupport.js';

const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#112233',
  gradientTo: '#445566',
  angle: 90,
  glyph: '🎵',
};
let n = 0;
const uid = (prefix: string) => `${prefix}_${++n}_${Math.random().toString(36).slice(2, 8)}`;

describe('trash', () => {
  const clock = testClock();
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ clock });
  });
  afterAll(() => service.stop());

  /** A fresh account with the trash on and two trashed songs and a trashed project. */
  async function binned() {
    const user = await service.createUser();
    const client = service.client({ token: user.token });
    await client.user.patchPreferences.mutate({ general: { trashEnabled: true, trashRetentionDays: 30 } });
    const songs = [uid('song'), uid('song')];
    for (const id of songs) {
      await client.song.create.mutate({ id, title: id, lyrics: '' });
      await client.song.delete.mutate({ id });
    }
    const project = (await client.project.create.mutate({ name: 'Demo', type: 'album', cover })).id;
    await client.project.delete.mutate({ id: project });
    return { user, client, songs, project };
  }

  test('a restored song comes back in the list and in the next pull; a restored project keeps its songs', async () => {
    const { client, songs, project } = await binned();
    const { nextCursor } = await client.song.listChangedSince.query({ cursor: null });
    await client.trash.restoreSong.mutate({ id: songs[0]! });
    await client.trash.restoreProject.mutate({ id: project });
    expect((await client.song.list.query()).map((s) => s.id)).toEqual([songs[0]]);
    expect(
      (await client.song.listChangedSince.query({ cursor: nextCursor })).changed.map((s) => s.id),
    ).toEqual([songs[0]]);
    expect((await client.project.list.query()).map((p) => p.name)).toEqual(['Demo']);
    expect((await client.trash.list.query()).items.map((i) => i.id)).toEqual([songs[1]]);
    // Restoring what is already back does nothing.
    await client.trash.restoreSong.mutate({ id: songs[0]! });
  });

  test('a restored project whose name was taken meanwhile gets " (2)", then " (3)"', async () => {
    const { client, project } = await binned();
    await client.project.create.mutate({ name: 'demo', type: 'album', cover });
    const second = (await client.project.create.mutate({ name: 'Demo (2)', type: 'ep', cover })).id;
    await client.project.delete.mutate({ id: second });
    await client.project.create.mutate({ name: 'DEMO (2)', type: 'album', cover });
    await client.trash.restoreProject.mutate({ id: project });
    await client.trash.restoreProject.mutate({ id: second });
    expect((await client.project.list.query()).map((p) => p.name).sort()).toEqual(
      ['Demo (3)', 'demo', 'Demo (2) (2)', 'DEMO (2)'].sort(),
    );
  });

  test('a purge removes the item for good and leaves a tombstone; a live item cannot be purged', async () => {
    const { client, songs, project } = await binned();
    const { nextCursor } = await client.song.listChangedSince.query({ cursor: null });
    await client.trash.purgeSong.mutate({ id: songs[0]! });
    await client.trash.purgeProject.mutate({ id: project });
    expect((await client.trash.list.query()).items.map((i) => i.id)).toEqual([songs[1]]);
    expect((await client.song.listChangedSince.query({ cursor: nextCursor })).tombstoned).toContain(songs[0]);
    const live = uid('song');
    await client.song.create.mutate({ id: live, title: 'Live', lyrics: '' });
    expect((await failure(client.trash.purgeSong.mutate({ id: live }))).data?.code).toBe('NOT_FOUND');
    expect((await client.song.list.query()).map((s) => s.id)).toEqual([live]);
  });

  test('emptying with the ids shown spares an item trashed after the list was read', async () => {
    const { client, songs, project } = await binned();
    const shown = (await client.trash.list.query()).items.map((i) => i.id);
    const late = uid('song');
    await client.song.create.mutate({ id: late, title: 'Late', lyrics: '' });
    await client.song.delete.mutate({ id: late });
    const answer = await client.trash.empty.mutate({ ids: shown });
    expect(answer.purgedSongIds.sort()).toEqual([...songs].sort());
    expect((await client.trash.list.query()).items.map((i) => i.id)).toEqual([late]);
    expect(shown).toContain(project);
    // Without ids, everything goes.
    expect(await client.trash.empty.mutate()).toEqual({ purgedSongIds: [late] });
    expect((await client.trash.list.query()).count).toBe(0);
  });

  test("the trash and its purges are the caller's only", async () => {
    const owner = await binned();
    const other = await binned();
    const answer = await other.client.trash.empty.mutate({ ids: [...owner.songs, owner.project] });
    expect(answer).toEqual({ purgedSongIds: [] });
    expect((await owner.client.trash.list.query()).count).toBe(3);
    expect((await other.client.trash.list.query()).count).toBe(3);
    clock.advance(31 * 86_400_000);
    const { token } = await service.hook<{ token: string }>('/test/sessions', { userId: other.user.id });
    const swept = await service.client({ token }).trash.purgeExpired.mutate();
    expect(swept.purgedSongIds.sort()).toEqual([...other.songs].sort());
    expect(swept.purged).toBe(3);
    expect(service.rows('SELECT id FROM songs WHERE id IN (?, ?)', ...owner.songs)).toHaveLength(2);
  });
});
