import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { TRPCClientError } from '@trpc/client';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterAll, afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';

import { listRecordingsForSong, setRecordingsDatabaseFactory } from '../../audio/recordings';
import { setNotificationHandler } from '../../shell/toasts/notify';
import type { SongBundle } from './format';
import { importSongBundle, type ImportProgressState, type SongImportDeps } from './import';
import { SONG_TITLE_MAX } from './ImportSongDialog';

// A real service on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

let service: TestService;
let user: TestUser;
beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
}, 90_000);
afterAll(() => service.stop());

let toasts: string[] = [];
let release = () => {};
beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  setRecordingsDatabaseFactory(new IDBFactory());
  toasts = [];
  release = setNotificationHandler((_kind, message) => void toasts.push(message));
});
afterEach(() => {
  release();
  setRecordingsDatabaseFactory(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const client = () => service.client({ token: user.token });
let n = 0;
const bundle = (recordings: string[]): SongBundle => ({
  version: 1,
  format: 'versari-song',
  exportedAt: '',
  song: { title: 'File title', lyrics: 'la 😀\r\nla' },
  recordings: recordings.map((data, i) => ({
    id: `r${i}`,
    label: `Take ${i}`,
    duration: i,
    createdAt: '2026-01-01T00:00:00.000Z',
    mimeType: 'audio/webm',
    data,
  })),
});

function deps(overrides: Partial<SongImportDeps> = {}) {
  const progress: (ImportProgressState | null)[] = [];
  const opened: string[] = [];
  const value: SongImportDeps = {
    createSong: (input) => client().song.create.mutate(input),
    openCreated: (song) => opened.push(song.id),
    setProgress: (p) => progress.push(p),
    removeImportedRecordingsIfPurged: async () => false,
    ...overrides,
  };
  return { value, progress, opened };
}

test('the song is made with the chosen values; a broken recording of three is left out of the count', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const { value, progress, opened } = deps();
  await importSongBundle(
    bundle(['AAEC', '@@', 'AQID']),
    { title: 'Chosen', bpm: 92, includeRecordings: true },
    null,
    value,
  );
  const [songId] = opened;
  const stored = (await client().song.list.query()).find((s) => s.id === songId);
  expect(stored).toMatchObject({ title: 'Chosen', lyrics: 'la 😀\r\nla', bpm: 92 });
  expect((await listRecordingsForSong(songId!)).map((r) => r.label)).toEqual(['Take 0', 'Take 2']);
  expect(toasts).toEqual(['Imported "Chosen" with 2 recordings']);
  expect(progress).toEqual([
    { label: 'song', current: 0, total: 3 },
    { label: 'song', current: 1, total: 3 },
    { label: 'song', current: 1, total: 3 },
    { label: 'song', current: 2, total: 3 },
    null,
  ]);
});

test('without the recordings box, or with one recording, the message says so', async () => {
  await importSongBundle(bundle(['AAEC']), { title: 'Plain', includeRecordings: false }, null, deps().value);
  await importSongBundle(bundle(['AAEC']), { title: 'One', includeRecordings: true }, null, deps().value);
  expect(toasts).toEqual(['Imported "Plain"', 'Imported "One" with 1 recording']);
});

test('a refused create says the song could not be imported; a song purged meanwhile ends without a word', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const refused = deps();
  await importSongBundle(
    bundle([]),
    { title: 't'.repeat(SONG_TITLE_MAX + 1), includeRecordings: false },
    null,
    refused.value,
  );
  expect(toasts).toEqual(['Could not import this song.']);
  expect(refused.opened).toEqual([]);
  expect(refused.progress.at(-1)).toBeNull();
  toasts = [];
  await importSongBundle(bundle([]), { title: 'Gone', includeRecordings: false }, null, {
    ...deps().value,
    removeImportedRecordingsIfPurged: async () => true,
  });
  expect(toasts).toEqual([]);
});

// The stand-in service sets no plan limits, so its refusal is made here as the service client reports one.
const refusal = (code: string, message: string) =>
  TRPCClientError.from({ error: { code: -32603, message, data: { code } } });

test.each([
  ['FORBIDDEN', 'Your plan allows three songs.', 'Your plan allows three songs.'],
  ['FORBIDDEN', '', 'Could not import this song.'],
  ['INTERNAL_SERVER_ERROR', 'database is locked', 'Could not import this song.'],
])('a create refused with %s %j says %j', async (code, message, shown) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const refused = deps({ createSong: () => Promise.reject(refusal(code, message)) });
  await importSongBundle(bundle(['AAEC']), { title: 'Capped', includeRecordings: true }, null, refused.value);
  expect(toasts).toEqual([shown]);
  expect(refused.opened).toEqual([]);
  expect(refused.progress.at(-1)).toBeNull();
});

test('the title limit the dialog holds to is the service’s', async () => {
  await client().song.create.mutate({
    id: `song_limit_${++n}`,
    title: 't'.repeat(SONG_TITLE_MAX),
    lyrics: '',
  });
  await expect(
    client().song.create.mutate({
      id: `song_limit_${++n}`,
      title: 't'.repeat(SONG_TITLE_MAX + 1),
      lyrics: '',
    }),
  ).rejects.toThrow();
});
