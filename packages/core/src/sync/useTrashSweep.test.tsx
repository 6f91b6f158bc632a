// @vitest-environment happy-dom
import { QueryClient } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { listRecordingsForSong, putRecording, setRecordingsDatabaseFactory } from '../audio/recordings';
import { freshIndexedDb } from '../storage/testing';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { sweepTrash, useTrashSweep } from './useTrashSweep';

let view: Rendered | null = null;
beforeEach(() => {
  const idb = freshIndexedDb();
  setRecordingsDatabaseFactory(idb.indexedDB as IDBFactory);
  vi.stubGlobal('IDBKeyRange', idb.IDBKeyRange);
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function cachedTrash() {
  const cache = new QueryClient();
  cache.setQueryData([['trash', 'list'], { type: 'query' }], { items: [], count: 2 });
  return cache;
}
const isStale = (cache: QueryClient) =>
  cache.getQueryState([['trash', 'list'], { type: 'query' }])!.isInvalidated;

test.each([
  ['nothing purged: the trash list stays cached', { purged: 0, purgedSongIds: [] }, false, 1],
  [
    'two purged, one a song: the list refreshes and its recordings go',
    { purged: 2, purgedSongIds: ['s1'] },
    true,
    0,
  ],
])('%s', async (_name, answer, invalidated, recordingsLeft) => {
  await putRecording({
    id: 'r1',
    songId: 's1',
    label: 'l',
    blob: new Blob(['x']),
    duration: 1,
    createdAt: 'c',
  });
  const cache = cachedTrash();
  await sweepTrash({ purgeExpired: async () => answer, queryClient: cache });
  expect(isStale(cache)).toBe(invalidated);
  expect(await listRecordingsForSong('s1')).toHaveLength(recordingsLeft);
});

test('a failure is logged and nothing else happens', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  const cache = cachedTrash();
  await sweepTrash({ purgeExpired: () => Promise.reject(new Error('offline')), queryClient: cache });
  expect(logged).toHaveBeenCalledWith('Trash sweep failed', expect.any(Error));
  expect(isStale(cache)).toBe(false);
});

test('one sweep per mount, even when effects run twice', async () => {
  const purgeExpired = vi.fn(async () => ({ purged: 0, purgedSongIds: [] }));
  function Frame() {
    useTrashSweep({ purgeExpired, queryClient: new QueryClient() });
    return null;
  }
  view = render(
    <StrictMode>
      <Frame />
    </StrictMode>,
  );
  expect(purgeExpired).toHaveBeenCalledTimes(1);
});
