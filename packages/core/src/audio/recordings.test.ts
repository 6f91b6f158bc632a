import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import {
  bulkPurgeRecordings,
  listRecordingsForSong,
  onRecordingsChanged,
  purgeRecordingsForSongs,
  putRecording,
  saveRecording,
  setRecordingTranscription,
  setRecordingsDatabaseFactory,
  storeTake,
  type Recording,
} from './recordings';

const rec = (id: string, songId: string): Recording => ({
  id,
  songId,
  label: id,
  blob: new Blob(['x'], { type: 'audio/wav' }),
  duration: 1,
  createdAt: '2026-12-01T00:00:00.000Z',
});

beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  setRecordingsDatabaseFactory(new IDBFactory());
});
afterEach(() => {
  setRecordingsDatabaseFactory(null);
  vi.unstubAllGlobals();
});

test('purging songs removes only their recordings and tells listeners of songs that had any', async () => {
  await putRecording(rec('r1', 'a'));
  await putRecording(rec('r2', 'a'));
  await putRecording(rec('r3', 'b'));
  const told: string[] = [];
  const listener = (songId: string) => told.push(songId);
  onRecordingsChanged.add(listener);
  await purgeRecordingsForSongs(['a', 'none']);
  onRecordingsChanged.delete(listener);
  expect(await listRecordingsForSong('a')).toEqual([]);
  expect((await listRecordingsForSong('b')).map((r) => r.id)).toEqual(['r3']);
  expect(told).toEqual(['a']);
});

test('a bulk purge removes every recording of the listed songs in one go, each id once', async () => {
  await putRecording(rec('r1', 'a'));
  await putRecording(rec('r2', 'b'));
  await putRecording(rec('r3', 'c'));
  await bulkPurgeRecordings(['a', 'b', 'a']);
  expect(await listRecordingsForSong('a')).toEqual([]);
  expect(await listRecordingsForSong('b')).toEqual([]);
  expect(await listRecordingsForSong('c')).toHaveLength(1);
  await expect(bulkPurgeRecordings([])).resolves.toBeUndefined();
});

test('a purge that cannot open the database logs and resolves', async () => {
  const broken = {
    open: () => {
      throw new Error('blocked');
    },
  } as unknown as IDBFactory;
  setRecordingsDatabaseFactory(broken);
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  await expect(purgeRecordingsForSongs(['a'])).resolves.toBeUndefined();
  expect(error).toHaveBeenCalledWith('Failed to clean up recordings for song a', expect.any(Error));
  error.mockRestore();
});

const audio = () => new Blob(['take'], { type: 'audio/webm' });

test('saves within one millisecond get distinct counted ids and tell the listeners', async () => {
  vi.spyOn(Date, 'now').mockReturnValue(1_800_000_000_000);
  const told: string[] = [];
  const listener = (songId: string) => told.push(songId);
  onRecordingsChanged.add(listener);
  const first = await saveRecording('a', { label: 'one', blob: audio(), duration: 2 });
  const second = await saveRecording('a', { label: 'two', blob: audio(), duration: 3 });
  onRecordingsChanged.delete(listener);
  vi.restoreAllMocks();
  const [, firstCount] = /^rec_1800000000000_(\d+)$/.exec(first.id)!;
  expect(second.id).toBe(`rec_1800000000000_${Number(firstCount) + 1}`);
  expect((await listRecordingsForSong('a')).map((r) => r.label).sort()).toEqual(['one', 'two']);
  expect(told).toEqual(['a', 'a']);
});

test.each([
  ['an empty transcription', '', false],
  ['a transcription', 'la la', true],
])('saving with %s', async (_name, transcription, kept) => {
  await saveRecording('a', {
    label: 'x',
    blob: audio(),
    duration: 1,
    createdAt: '2025-01-02T03:04:05.000Z',
    transcription,
  });
  const [stored] = await listRecordingsForSong('a');
  expect(Object.hasOwn(stored!, 'transcription')).toBe(kept);
  expect(stored!.createdAt).toBe('2025-01-02T03:04:05.000Z');
});

test('setting a transcription writes the stored record and creates none for a missing id', async () => {
  await putRecording(rec('r1', 'a'));
  await setRecordingTranscription('r1', 'words');
  await setRecordingTranscription('missing', 'ghost');
  const all = await listRecordingsForSong('a');
  expect(all).toMatchObject([{ id: 'r1', transcription: 'words' }]);
  expect(await listRecordingsForSong('missing')).toEqual([]);
});

test('two takes in one millisecond are both stored', async () => {
  vi.spyOn(Date, 'now').mockReturnValue(1_800_000_000_123);
  const [one, two] = await Promise.all([
    storeTake('a', { blob: audio(), label: 'one', duration: 1 }),
    storeTake('a', { blob: audio(), label: 'two', duration: 1 }),
  ]);
  vi.restoreAllMocks();
  expect(one.id).toBe('rec_1800000000123');
  expect(two.id).toMatch(/^rec_1800000000123_\d+$/);
  expect(await listRecordingsForSong('a')).toHaveLength(2);
});

test('a take whose id another window already stored is kept under a fresh id', async () => {
  vi.spyOn(Date, 'now').mockReturnValue(1_800_000_000_456);
  await putRecording(rec('rec_1800000000456', 'other-window'));
  const stored = await storeTake('a', { blob: audio(), label: 'mine', duration: 4 });
  vi.restoreAllMocks();
  expect(stored.id).toMatch(/^rec_1800000000456_\d+$/);
  expect(await listRecordingsForSong('a')).toMatchObject([{ id: stored.id, label: 'mine', duration: 4 }]);
});
