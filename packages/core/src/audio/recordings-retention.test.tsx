// @vitest-environment happy-dom
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { useLayoutEffect } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { bindPreferencesStore, getPreferencesStore } from '../prefs/binding';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { openSyncAccount, type SyncAccount } from '../storage/openSyncAccount';
import { freshIndexedDb } from '../storage/testing';
import { AccountSyncProvider } from '../sync/AccountSyncProvider';
import { purgeRecordingsOnSignOut, songIdsToPurgeOnSignOut } from '../sync/sign-out';
import { listRecordingsForSong, putRecording, setRecordingsDatabaseFactory } from './recordings';
import { usePurgeRecordingsOnClose } from './use-purge-recordings-on-close';

let view: Rendered | null = null;
let release: (() => void) | null = null;
let account: SyncAccount;

beforeEach(async () => {
  localStorage.clear();
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  setRecordingsDatabaseFactory(new IDBFactory());
  account = openSyncAccount('a1', { dexieOptions: freshIndexedDb(), locks: null });
  await account.db.songs.put({ id: 's1' } as never);
  await account.db.songs.put({ id: 's2' } as never);
  for (const [id, songId] of [
    ['r1', 's1'],
    ['r2', 's2'],
    ['r3', 'other-account-song'],
  ] as const) {
    await putRecording({
      id,
      songId,
      label: id,
      blob: new Blob(['x']),
      duration: 1,
      createdAt: '2026-01-01T00:00:00Z',
    });
  }
  release = bindPreferencesStore('a1');
});
afterEach(() => {
  view?.unmount();
  view = null;
  release?.();
  account.db.close();
  setRecordingsDatabaseFactory(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const counts = async () =>
  Promise.all(['s1', 's2', 'other-account-song'].map(async (id) => (await listRecordingsForSong(id)).length));

let closePurge: (() => Promise<void>) | null = null;

function Closing({ keep }: { keep: boolean }) {
  const purge = usePurgeRecordingsOnClose(keep);
  useLayoutEffect(() => {
    closePurge = purge;
  });
  return null;
}

test('closing the page removes the recordings of the account songs unless they are kept', async () => {
  const listening = vi.spyOn(window, 'addEventListener');
  view = render(
    <AccountSyncProvider account={account}>
      <Closing keep />
    </AccountSyncProvider>,
  );
  expect(listening.mock.calls.some(([type]) => type === 'beforeunload')).toBe(false);
  view.rerender(
    <AccountSyncProvider account={account}>
      <Closing keep={false} />
    </AccountSyncProvider>,
  );
  window.dispatchEvent(new Event('beforeunload'));
  await vi.waitFor(async () => expect(await counts()).toEqual([0, 0, 1]));
});

test.each([
  [true, [1, 1, 1]],
  [false, [0, 0, 1]],
])('a close the window runs itself, recordings kept %s: done once it resolves', async (keep, left) => {
  view = render(
    <AccountSyncProvider account={account}>
      <Closing keep={keep} />
    </AccountSyncProvider>,
  );
  await closePurge!();
  expect(await counts()).toEqual(left);
});

test.each([
  ['kept after the session', true, 0],
  ['not kept', false, 2],
])('sign-out, recordings %s', async (_name, keep, expected) => {
  getPreferencesStore().updateSection('recording', { keepRecordingsAfterSession: keep });
  const ids = await songIdsToPurgeOnSignOut(account);
  expect(ids).toHaveLength(expected);
  await purgeRecordingsOnSignOut(ids);
  expect(await counts()).toEqual(keep ? [1, 1, 1] : [0, 0, 1]);
});

test('a song id read that stalls gives no ids once its budget has passed', async () => {
  getPreferencesStore().updateSection('recording', { keepRecordingsAfterSession: false });
  const stalled = {
    accountId: 'a1',
    db: { songs: { toCollection: () => ({ primaryKeys: () => new Promise<string[]>(() => {}) }) } },
  } as unknown as SyncAccount;
  vi.useFakeTimers();
  const ids = songIdsToPurgeOnSignOut(stalled);
  await vi.advanceTimersByTimeAsync(1999);
  let settled = false;
  void ids.then(() => (settled = true));
  await vi.advanceTimersByTimeAsync(0);
  expect(settled).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(await ids).toEqual([]);
});
