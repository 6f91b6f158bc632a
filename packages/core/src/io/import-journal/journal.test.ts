// @vitest-environment happy-dom
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { IMPORT_JOURNAL_DATABASE_KEY } from '../../storage/accountScope';
import { setNotificationHandler } from '../../shell/toasts/notify';
import type { FinishImportDeps } from './finish';
import {
  IMPORT_JOURNAL_DAMAGED,
  ImportJournalDamagedError,
  setImportJournalFactory,
  unfinishedImports,
  writeImportJournal,
  type SongImportJournal,
} from './journal';
import { useUnfinishedImports } from './useUnfinishedImports';

/** The web view's answer for a database file it cannot open (its first pages garbled), for the names given. */
function damaged(names: readonly string[]) {
  const real = new IDBFactory();
  const deleted: string[] = [];
  const factory = {
    open(name: string, version?: number) {
      if (!names.includes(name)) return real.open(name, version);
      const request = { error: new DOMException('Unable to open database file on disk', 'UnknownError') } as {
        error: DOMException;
        onerror?: () => void;
      };
      setTimeout(() => request.onerror?.());
      return request as unknown as IDBOpenDBRequest;
    },
    deleteDatabase(name: string) {
      deleted.push(name);
      return real.deleteDatabase(name);
    },
  };
  return { factory: factory as unknown as IDBFactory, deleted };
}

const entry = (id: string): SongImportJournal => ({
  kind: 'song',
  id,
  accountId: 'acc',
  name: 'Harbor Lights',
  startedAt: '2026-12-18T10:00:00.000Z',
  total: 0,
  recordings: [],
  songId: `song_${id}`,
  song: { title: 'Harbor Lights', lyrics: 'one' } as SongImportJournal['song'],
});

let told: string[] = [];
let release = () => {};
beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  localStorage.clear();
  told = [];
  release = setNotificationHandler((_kind, text) => void told.push(text));
});
afterEach(() => {
  release();
  setImportJournalFactory(null);
  vi.unstubAllGlobals();
});

test('a journal that cannot be opened is set aside, kept, and named once; the next one works', async () => {
  const disk = damaged(['versari-imports']);
  setImportJournalFactory(disk.factory);
  await expect(unfinishedImports('acc')).rejects.toBeInstanceOf(ImportJournalDamagedError);
  expect(localStorage.getItem(IMPORT_JOURNAL_DATABASE_KEY)).toBe('versari-imports-2');
  await writeImportJournal(entry('i1'));
  expect((await unfinishedImports('acc')).map((e) => e.id)).toEqual(['i1']);
  expect(disk.deleted).toEqual([]);

  // A second damaged one moves on again.
  setImportJournalFactory(damaged(['versari-imports', 'versari-imports-2']).factory);
  await expect(unfinishedImports('acc')).rejects.toThrow(IMPORT_JOURNAL_DAMAGED);
  expect(localStorage.getItem(IMPORT_JOURNAL_DATABASE_KEY)).toBe('versari-imports-3');
});

test('at the start of a session a damaged journal is named in a notice, not only logged', async () => {
  setImportJournalFactory(damaged(['versari-imports']).factory);
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  function Probe() {
    useUnfinishedImports('acc', {} as FinishImportDeps);
    return null;
  }
  const root = createRoot(document.createElement('div'));
  act(() => root.render(createElement(Probe)));
  await vi.waitFor(() => expect(told).toEqual([IMPORT_JOURNAL_DAMAGED]));
  act(() => root.unmount());
  expect(logged.mock.calls.map(([text]) => String(text))).not.toContain(
    'Unfinished imports could not be read',
  );
  logged.mockRestore();
});
