import { request } from 'node:http';

import { afterAll, beforeAll, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';
import { failure } from '../testSupport.js';

let service: TestService;
let user: TestUser;
beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
});
afterAll(() => service.stop());

const client = () => service.client({ token: user.token });
const song = (title: string, lyrics = `${title} words`) => ({ title, lyrics });
const counts = async () => ({
  projects: (await client().project.list.query()).length,
  songs: (await client().song.list.query()).length,
});

test('a bundle becomes a project of new songs in position order, a pin as a pinned version, ready for the next pull', async () => {
  const { nextCursor } = await client().song.listChangedSince.query({ cursor: null });
  const result = await client().project.importBundle.mutate({
    project: { name: 'Road Songs', type: 'album', description: 'Demos', targetCount: 3 },
    entries: [
      { position: 7, song: { ...song('Last'), bpm: 92, key: 'Am', genre: 'folk' } },
      {
        position: 0,
        song: song('First', 'new words'),
        pinned: { versionLabel: 'Version 4', lyrics: 'old words' },
      },
      { position: 3, song: song('Same'), pinned: { versionLabel: 'Version 1', lyrics: 'Same words' } },
    ],
  });
  expect(result.songs.map((s) => s.position)).toEqual([0, 3, 7]);
  const detail = await client().project.getById.query({ id: result.projectId });
  expect(detail).toMatchObject({ name: 'Road Songs', type: 'album', description: 'Demos', targetCount: 3 });
  expect(detail.songs.map((e) => [e.song.id, e.song.title, e.song.lyrics])).toEqual([
    [result.songs[0]!.createdSongId, 'First', 'new words'],
    [result.songs[1]!.createdSongId, 'Same', 'Same words'],
    [result.songs[2]!.createdSongId, 'Last', 'Last words'],
  ]);
  expect(detail.songs[2]!.song).toMatchObject({ bpm: 92, key: 'Am', genre: 'folk' });
  expect(detail.songs.map((e) => e.membership.pinnedVersion?.lyrics ?? null)).toEqual([
    'old words',
    'Same words',
    null,
  ]);
  const versions = async (index: number) =>
    (await client().song.listVersions.query({ songId: result.songs[index]!.createdSongId })).items
      .map((v) => [v.versionNumber, v.lyrics])
      .sort((a, b) => Number(a[0]) - Number(b[0]));
  expect(await versions(0)).toEqual([
    [1, 'old words'],
    [2, 'new words'],
  ]);
  expect(await versions(1)).toEqual([[1, 'Same words']]);
  const pulled = await client().song.listChangedSince.query({ cursor: nextCursor });
  expect(pulled.changed.map((s) => s.id).sort()).toEqual(result.songs.map((s) => s.createdSongId).sort());
});

test('a taken name gets a counted suffix; an empty bundle imports an empty project', async () => {
  const first = await client().project.importBundle.mutate({
    project: { name: 'Twice', type: 'ep' },
    entries: [],
  });
  const second = await client().project.importBundle.mutate({
    project: { name: 'twice ', type: 'ep' },
    entries: [],
  });
  const names = async (id: string) => (await client().project.getById.query({ id })).name;
  expect([await names(first.projectId), await names(second.projectId)]).toEqual(['Twice', 'twice (2)']);
  expect(second.songs).toEqual([]);
});

test('sent again with the ids it was given, an import makes nothing new and answers the same ids', async () => {
  const input = {
    id: 'project_again_1',
    project: { name: 'Again', type: 'album' as const },
    entries: [
      { position: 2, songId: 'song_again_b', song: song('B') },
      { position: 0, songId: 'song_again_a', song: song('A') },
    ],
  };
  const first = await client().project.importBundle.mutate(input);
  const before = await counts();
  const second = await client().project.importBundle.mutate(input);
  expect(second).toEqual(first);
  expect(first).toEqual({
    projectId: 'project_again_1',
    songs: [
      { position: 0, createdSongId: 'song_again_a' },
      { position: 2, createdSongId: 'song_again_b' },
    ],
  });
  expect(await counts()).toEqual(before);
  const other = await service.createUser();
  const taken = await failure(service.client({ token: other.token }).project.importBundle.mutate(input));
  expect(taken.data?.code).toBe('CONFLICT');
});

test.each([
  ['a project id without song ids', { id: 'project_x' }, [{ position: 0, song: song('a') }]],
  ['song ids without a project id', {}, [{ position: 0, songId: 'song_x1', song: song('a') }]],
  [
    'one song id twice',
    { id: 'project_y' },
    [
      { position: 0, songId: 'song_y', song: song('a') },
      { position: 1, songId: 'song_y', song: song('b') },
    ],
  ],
])('%s: refused, and nothing is created', async (_name, ids, entries) => {
  const before = await counts();
  const error = await failure(
    client().project.importBundle.mutate({ ...ids, project: { name: 'Ids', type: 'other' }, entries }),
  );
  expect(error.data?.code).toBe('BAD_REQUEST');
  expect(await counts()).toEqual(before);
});

test.each([
  [
    'two entries at one position',
    [
      { position: 1, song: song('a') },
      { position: 1, song: song('b') },
    ],
  ],
  [
    'an empty title',
    [
      { position: 0, song: song('a') },
      { position: 1, song: song('') },
    ],
  ],
  ['a 256-character title', [{ position: 0, song: song('t'.repeat(256)) }]],
  ['a tempo of 39', [{ position: 0, song: { ...song('a'), bpm: 39 } }]],
  ['a blank pin label', [{ position: 0, song: song('a'), pinned: { versionLabel: '  ', lyrics: '' } }]],
  ['501 entries', Array.from({ length: 501 }, (_, position) => ({ position, song: song('a') }))],
])('%s: refused, and nothing is created', async (_name, entries) => {
  const before = await counts();
  const error = await failure(
    client().project.importBundle.mutate({ project: { name: 'Refused', type: 'other' }, entries }),
  );
  expect(error.data?.code).toBe('BAD_REQUEST');
  expect(await counts()).toEqual(before);
});

test('lyrics past the everyday request limit import; a request over 64 MiB is refused whole', async () => {
  const big = Array.from({ length: 10 }, (_, position) => ({
    position,
    song: song(`Long ${position}`, 'x'.repeat(1_000_000)),
  }));
  const result = await client().project.importBundle.mutate({
    project: { name: 'Long', type: 'book' },
    entries: big,
  });
  expect(result.songs).toHaveLength(10);
  const before = await counts();
  const status = await earlyAnswer(
    `${service.url}/api/trpc/project.importBundle`,
    { 'content-type': 'application/json', authorization: `Bearer ${user.token}` },
    JSON.stringify({
      project: { name: 'Huge', type: 'book' },
      entries: [],
      padding: 'x'.repeat(64 * 1024 * 1024),
    }),
  );
  expect(status).toBe(413);
  expect(await counts()).toEqual(before);
});

/**
 * The status of a POST on a connection of its own, taken as soon as the answer comes: the service refuses an
 * oversized body before reading it, and the sending side may then see the connection end under what it still
 * writes, which is no failure of the answer.
 */
function earlyAnswer(url: string, headers: Record<string, string>, body: string): Promise<number> {
  return new Promise((resolve, reject) => {
    let answered = false;
    const req = request(url, { method: 'POST', headers, agent: false }, (res) => {
      answered = true;
      resolve(res.statusCode ?? 0);
      res.resume();
      res.on('end', () => req.destroy());
    });
    req.on('error', (error) => {
      if (!answered) reject(error);
    });
    req.end(body);
  });
}
