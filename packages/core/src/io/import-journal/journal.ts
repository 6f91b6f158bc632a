// The record of an import under way, kept beside the voice notes: written in one piece before the import's first
// write and removed after its last, so one left at start-up is an import the app did not live to finish. It holds
// what is still needed to finish it (the service's input with its ids fixed and the voice notes under fixed ids).

import { isNetworkError } from '../../api/errors';
import type { Recording } from '../../audio/recordings';
import type { ImportBundleInput } from '../project-file/actions';
import type { NewImportedSong } from '../song-file/import';
import { IMPORT_JOURNAL_DATABASE, IMPORT_JOURNAL_DATABASE_KEY } from '../../storage/accountScope';
import { readLocal, writeLocal } from '../../storage/localStore';
import { isDamagedDatabaseError, webLocks } from '../../storage/openSyncAccount';

interface JournalBase {
  id: string;
  accountId: string;
  /** The project's or the song's name, for the notice. */
  name: string;
  startedAt: string;
  /** The voice notes the file brings, broken ones too. */
  total: number;
  recordings: Recording[];
}

export interface ProjectImportJournal extends JournalBase {
  kind: 'project';
  /** `project.importBundle`'s input, ids included, so sending it again makes no second copy. */
  input: ImportBundleInput;
}

export interface SongImportJournal extends JournalBase {
  kind: 'song';
  songId: string;
  /** The song as it is created, without its id. */
  song: NewImportedSong;
}

export type ImportJournal = ProjectImportJournal | SongImportJournal;

const STORE = 'imports';
let factoryOverride: IDBFactory | null = null;

/** Tests point the journal at a private database factory. */
export function setImportJournalFactory(factory: IDBFactory | null): void {
  factoryOverride = factory;
}

export const IMPORT_JOURNAL_DAMAGED =
  'The list of unfinished imports kept on this computer was damaged and could not be read, so it has been started ' +
  'afresh. If an import was cut off earlier, check that project and import its file again if songs or voice ' +
  'notes are missing.';

/** The journal's database could not be opened as a damaged file cannot; it is set aside, and this says so. */
export class ImportJournalDamagedError extends Error {
  constructor(options?: ErrorOptions) {
    super(IMPORT_JOURNAL_DAMAGED, options);
    this.name = 'ImportJournalDamagedError';
  }
}

const journalName = () => readLocal(IMPORT_JOURNAL_DATABASE_KEY) ?? IMPORT_JOURNAL_DATABASE;

/** Leaves the damaged database where it is (kept, never deleted) and goes on under the next name. */
function setJournalAside(name: string): void {
  const n = /-(\d+)$/.exec(name.slice(IMPORT_JOURNAL_DATABASE.length));
  writeLocal(IMPORT_JOURNAL_DATABASE_KEY, `${IMPORT_JOURNAL_DATABASE}-${n ? Number(n[1]) + 1 : 2}`);
}

function open(): Promise<IDBDatabase> {
  const factory = factoryOverride ?? globalThis.indexedDB;
  const name = journalName();
  return new Promise((resolve, reject) => {
    const request = factory.open(name, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE))
        request.result.createObjectStore(STORE, { keyPath: 'id' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => {
      if (!isDamagedDatabaseError(request.error)) return reject(request.error);
      setJournalAside(name);
      reject(new ImportJournalDamagedError({ cause: request.error }));
    };
  });
}

async function inStore<T>(
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await open();
  try {
    const tx = db.transaction(STORE, mode);
    const request = work(tx.objectStore(STORE));
    return await new Promise<T>((resolve, reject) => {
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(request.error ?? tx.error);
      tx.onabort = () => reject(tx.error ?? new Error('The import journal transaction was aborted'));
    });
  } finally {
    db.close();
  }
}

export async function writeImportJournal(entry: ImportJournal): Promise<void> {
  await inStore('readwrite', (store) => store.put(entry));
}

export async function clearImportJournal(id: string): Promise<void> {
  await inStore('readwrite', (store) => store.delete(id));
}

/** The account's imports left unfinished, oldest first. */
export async function unfinishedImports(accountId: string): Promise<ImportJournal[]> {
  const all = (await inStore('readonly', (store) => store.getAll())) as ImportJournal[];
  return all
    .filter((entry) => entry.accountId === accountId)
    .sort((a, b) => a.startedAt.localeCompare(b.startedAt));
}

/** Whether a journal was left for the service's return since the last finishing run looked. */
let waitingForService = false;

export const importLockName = (id: string) => `versari-import:${id}`;

/** Whether an import's journal was kept because the service's answer never came; cleared by asking. */
export function takeImportsWaitingForService(): boolean {
  const was = waitingForService;
  waitingForService = false;
  return was;
}

export function noteImportsWaitingForService(): void {
  waitingForService = true;
}

/**
 * Runs `work` for an unfinished import unless its run is still going (here or in another window, which holds its
 * lock) or another window is finishing it; answers null then.
 */
export async function whileNotRunning<T>(id: string, work: () => Promise<T>): Promise<T | null> {
  const locks = webLocks();
  if (!locks) return work();
  let result: T | null = null;
  await locks.request(importLockName(id), { mode: 'exclusive', ifAvailable: true }, async (lock) => {
    if (lock !== null) result = await work();
  });
  return result;
}

/**
 * Runs the import with its journal written first. The journal is cleared after a run that went through or that
 * failed with an answer; a run whose answer never came may have been committed by the service, so its journal
 * stays and the import is finished from it later. A journal that cannot be written or cleared is only logged: the
 * import itself goes on as it would without one.
 */
export async function withImportJournal<T>(entry: ImportJournal | null, run: () => Promise<T>): Promise<T> {
  if (entry)
    entry = await writeImportJournal(entry).then(
      () => entry,
      (error: unknown) => {
        console.error('Could not write the import journal', error);
        return null;
      },
    );
  if (!entry) return run();
  const journal = entry;
  const clear = () =>
    clearImportJournal(journal.id).catch((error: unknown) =>
      console.error('Could not clear the import journal', error),
    );
  const body = async (): Promise<T> => {
    let result: T;
    try {
      result = await run();
    } catch (error) {
      if (isNetworkError(error)) noteImportsWaitingForService();
      else await clear();
      throw error;
    }
    await clear();
    return result;
  };
  const locks = webLocks();
  if (!locks) return body();
  return (await locks.request(importLockName(journal.id), { mode: 'exclusive' }, body)) as T;
}
