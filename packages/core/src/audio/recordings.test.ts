import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import {
  bulkPurgeRecordings,
  listRecordingsForSong,
  onRecordingsChanged,
  purgeRecordingsForSongs,
  putRecording,
  setRecordingsDatabaseFactory,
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
