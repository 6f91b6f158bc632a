import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterAll, afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';

import { listRecordingsForSong, putRecording, setRecordingsDatabaseFactory } from '../../audio/recordings';
import { readProjectDetail } from '../../projects/queries';
import { exportProjectFile, importProjectFile } from './actions';
import { parseProjectBundle } from './parse';

// A real service on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

let service: TestService;
let alice: TestUser;
let bob: TestUser;
beforeAll(async () => {
  service = await startTestService();
  [alice, bob] = await Promise.all([service.createUser(), service.createUser()]);
}, 90_000);
afterAll(() => service.stop());
beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  setRecordingsDatabaseFactory(new IDBFactory());
});
afterEach(() => {
  setRecordingsDatabaseFactory(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const as = (user: TestUser) => service.client({ token: user.token });
const cover = {
  kind: 'gradient' as const,
  gradientFrom: '#112233',
  gradientTo: '#445566',
  angle: 90,
  glyph: '⭐',
};
const prefs = { exportIncludeMetadata: true, includeVoiceNotes: true };
const audio = (bytes: number[]) => new Blob([new Uint8Array(bytes)], { type: 'audio/mp4' });

/** Exports alice's project to text as the save dialog would receive it. */
async function exported(projectId: string, format: 'vrsij' | 'manuscript' = 'vrsij') {
  const project = readProjectDetail(await as(alice).project.getById.query({ id: projectId }))!;
  let text = '';
  const result = await exportProjectFile({
    project,
    format,
    includeRecordings: true,
    prefs,
    save: async (file) => {
      text = file.data;
      return true;
    },
  });
  return { text, result };
}

test('a project with gaps, a pin and voice notes comes back in order with its pin and notes in another account', async () => {
  const api = as(alice);
  for (const [id, title] of [
    ['song_exp_a', 'North'],
    ['song_exp_b', 'South'],
    ['song_exp_c', 'West'],
  ]) {
    await api.song.create.mutate({ id: id!, title: title!, lyrics: `${title} first`, bpm: 92 });
  }
  await api.song.update.mutate({ id: 'song_exp_b', data: { lyrics: 'South second' } });
  const { id } = await api.project.create.mutate({ name: 'Road / Songs', type: 'album', cover });
  await api.project.setSongs.mutate({ projectId: id, songIds: ['song_exp_c', 'song_exp_a', 'song_exp_b'] });
  await api.project.removeSong.mutate({ projectId: id, songId: 'song_exp_a' });
  const versions = await api.song.listVersions.query({ songId: 'song_exp_b' });
  const first = versions.items.find((v) => v.versionNumber === 1)!;
  await api.project.setPinnedVersion.mutate({ projectId: id, songId: 'song_exp_b', versionId: first.id });
  await putRecording({
    id: 'rec_x',
    songId: 'song_exp_c',
    label: 'Hum',
    blob: audio([1, 2, 3]),
    duration: 4,
    createdAt: '2026-01-01T00:00:00.000Z',
    transcription: 'la',
  });
  await putRecording({
    id: 'rec_y',
    songId: 'song_exp_b',
    label: 'Whistle',
    blob: audio([9]),
    duration: 1,
    createdAt: '2026-01-02T00:00:00.000Z',
  });

  const { text } = await exported(id);
  const parsed = parseProjectBundle(text);
  if (!parsed.ok) throw new Error(parsed.error);
  const result = await importProjectFile({
    bundle: parsed.bundle,
    includeRecordings: true,
    importBundle: (input) => as(bob).project.importBundle.mutate(input),
    onProgress: () => {},
  });
  expect(result.notice).toBeUndefined();
  const detail = await as(bob).project.getById.query({ id: result.projectId });
  expect(detail).toMatchObject({ name: 'Road / Songs', type: 'album', cover });
  expect(
    detail.songs.map((e) => [e.song.title, e.song.lyrics, e.membership.pinnedVersion?.lyrics ?? null]),
  ).toEqual([
    ['West', 'West first', null],
    ['South', 'South second', 'South first'],
  ]);
  const notes = await Promise.all(detail.songs.map((e) => listRecordingsForSong(e.song.id)));
  expect(notes.map((list) => list.map((r) => [r.label, r.duration, r.transcription]))).toEqual([
    [['Hum', 4, 'la']],
    [['Whistle', 1, undefined]],
  ]);
  expect([...new Uint8Array(await notes[0]![0]!.blob.arrayBuffer())]).toEqual([1, 2, 3]);
});

test.each([
  [1, 'Project imported, but 1 of 3 recording could not be restored.'],
  [2, 'Project imported, but 2 of 3 recordings could not be restored.'],
])('%i broken recording(s) of three give the notice', async (broken, notice) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const rec = (i: number) => ({
    id: `r${i}`,
    label: `r${i}`,
    duration: 1,
    createdAt: 'c',
    mimeType: 'audio/webm',
    data: i < broken ? '@@' : 'AAEC',
  });
  const parsed = parseProjectBundle(
    JSON.stringify({
      version: 1,
      format: 'versari-project',
      project: { name: `Partial ${broken}`, type: 'ep' },
      entries: [{ position: 0, song: { title: 'One', lyrics: '' }, recordings: [rec(0), rec(1), rec(2)] }],
    }),
  );
  if (!parsed.ok) throw new Error(parsed.error);
  const reports: number[] = [];
  const result = await importProjectFile({
    bundle: parsed.bundle,
    includeRecordings: true,
    importBundle: (input) => as(bob).project.importBundle.mutate(input),
    onProgress: (done) => reports.push(done),
  });
  expect(result.notice).toBe(notice);
  expect(reports).toEqual([0, 1, 2, 3]);
});

test('a refused import leaves no project and no song', async () => {
  const before = [(await as(bob).project.list.query()).length, (await as(bob).song.list.query()).length];
  const bundle = {
    version: 1,
    format: 'versari-project',
    exportedAt: '',
    project: { name: 'N', type: 'other' },
    entries: [0, 0].map((position) => ({ position, song: { title: 'dup', lyrics: '' }, recordings: [] })),
  } as const;
  await expect(
    importProjectFile({
      bundle: { ...bundle, entries: [...bundle.entries] },
      includeRecordings: true,
      importBundle: (input) => as(bob).project.importBundle.mutate(input),
      onProgress: () => {},
    }),
  ).rejects.toThrow();
  expect([(await as(bob).project.list.query()).length, (await as(bob).song.list.query()).length]).toEqual(
    before,
  );
});

test('the manuscript and the bundle take a safe file name; the manuscript has the project’s blocks', async () => {
  const { id } = await as(alice).project.create.mutate({ name: 'Set\\List/1', type: 'setlist', cover });
  let names: string[] = [];
  const project = readProjectDetail(await as(alice).project.getById.query({ id }))!;
  for (const format of ['vrsij', 'manuscript'] as const) {
    await exportProjectFile({
      project,
      format,
      includeRecordings: false,
      prefs,
      save: async (file) => {
        names = [...names, file.suggestedName];
        if (format === 'manuscript')
          expect(file.data).toBe(
            '# Set\\List/1\n\n*setlist* · 0 items\n\n---\n\n*0 items · 0 words · 0 lines*\n',
          );
        return true;
      },
    });
  }
  expect(names).toEqual(['Set-List-1.vrsij', 'Set-List-1.md']);
});
