// Voice recordings, kept only in this browser's storage beside the account's songs. Plain IndexedDB: each
// operation opens the database itself, so there is no shared connection to keep alive or close.

import { RECORDINGS_DATABASE } from '../storage/accountScope';

export interface Recording {
  id: string;
  songId: string;
  label: string;
  blob: Blob;
  /** Seconds. */
  duration: number;
  createdAt: string;
  transcription?: string;
}

const STORE = 'recordings';
const SONG_INDEX = 'songId';

/** Told a song id whenever that song's recordings change. */
export const onRecordingsChanged = new Set<(songId: string) => void>();

let factoryOverride: IDBFactory | null = null;

/** Tests point the store at a private database factory. */
export function setRecordingsDatabaseFactory(factory: IDBFactory | null): void {
  factoryOverride = factory;
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    // The failing request's own error: the transaction's is set only once it aborts, after this event.
    tx.onerror = (event) => reject((event.target as IDBRequest | null)?.error ?? tx.error);
    tx.onabort = () => reject(tx.error ?? new Error('The recordings transaction was aborted'));
  });
}

function result<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export function openRecordingsDatabase(): Promise<IDBDatabase> {
  const factory = factoryOverride ?? globalThis.indexedDB;
  return new Promise((resolve, reject) => {
    const request = factory.open(RECORDINGS_DATABASE, 1);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(STORE)) {
        db.createObjectStore(STORE, { keyPath: 'id' }).createIndex(SONG_INDEX, SONG_INDEX, { unique: false });
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function withDatabase<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  const db = await openRecordingsDatabase();
  try {
    return await work(db);
  } finally {
    db.close();
  }
}

export function putRecording(recording: Recording): Promise<void> {
  return withDatabase(async (db) => {
    const tx = db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).add(recording);
    await done(tx);
  });
}

// One id source for the page. Imports and restores take "rec_<ms>_<n>"; a recorder's take is "rec_<ms>" while
// that is unused here and falls back to the counted form, so two takes within a millisecond never meet.
let saveCounter = 0;
const bareIdsIssued = new Set<number>();

function countedId(ms: number): string {
  return `rec_${ms}_${saveCounter++}`;
}

function takeId(ms: number): string {
  if (bareIdsIssued.has(ms)) return countedId(ms);
  bareIdsIssued.add(ms);
  return `rec_${ms}`;
}

/** An id for a recording stored later under it, as an import fixes its ids before it writes. */
export function newRecordingId(): string {
  return countedId(Date.now());
}

const isConstraintError = (error: unknown) =>
  (error as { name?: unknown } | null)?.name === 'ConstraintError';

export interface NewRecording {
  label: string;
  blob: Blob;
  duration: number;
  createdAt?: string;
  transcription?: string;
}

/** Stores a new recording under a fresh counted id and tells the listeners; resolves with the stored record. */
export async function saveRecording(songId: string, input: NewRecording): Promise<Recording> {
  const now = Date.now();
  const recording: Recording = {
    id: countedId(now),
    songId,
    label: input.label,
    blob: input.blob,
    duration: input.duration,
    createdAt: input.createdAt ?? new Date(now).toISOString(),
    ...(input.transcription ? { transcription: input.transcription } : {}),
  };
  await putRecording(recording);
  for (const listener of [...onRecordingsChanged]) listener(songId);
  return recording;
}

/**
 * Stores a recorder's take for the song it was started for. Another window may hold the same id (the database is
 * shared): that collision is retried once under a fresh id. Listeners are not told.
 */
export async function storeTake(
  songId: string,
  take: { blob: Blob; label: string; duration: number; createdAt?: string },
): Promise<Recording> {
  const now = Date.now();
  const record = (id: string): Recording => ({
    id,
    songId,
    label: take.label,
    blob: take.blob,
    duration: take.duration,
    createdAt: take.createdAt ?? new Date(now).toISOString(),
  });
  const first = record(takeId(now));
  try {
    await putRecording(first);
    return first;
  } catch (error) {
    if (!isConstraintError(error)) throw error;
    const second = record(countedId(now));
    await putRecording(second);
    return second;
  }
}

/**
 * Stores a recording under the id it carries and tells the listeners; false when that id is already stored, as
 * when an import cut short is finished and the recording had landed before.
 */
export async function putRecordingOnce(recording: Recording): Promise<boolean> {
  try {
    await putRecording(recording);
  } catch (error) {
    if (isConstraintError(error)) return false;
    throw error;
  }
  for (const listener of [...onRecordingsChanged]) listener(recording.songId);
  return true;
}

/** How many of the ids are stored. */
export function countStoredRecordings(ids: readonly string[]): Promise<number> {
  return withDatabase(async (db) => {
    const store = db.transaction(STORE, 'readonly').objectStore(STORE);
    const found = await Promise.all(ids.map((id) => result(store.getKey(id))));
    return found.filter((key) => key !== undefined).length;
  });
}

/** Sets the text of a stored recording; a missing id is left alone. */
export function setRecordingTranscription(id: string, text: string): Promise<void> {
  return withDatabase(async (db) => {
    const tx = db.transaction(STORE, 'readwrite');
    const store = tx.objectStore(STORE);
    const read = store.get(id);
    read.onsuccess = () => {
      const found = read.result as Recording | undefined;
      if (found) store.put({ ...found, transcription: text });
    };
    await done(tx);
  });
}

export function listRecordingsForSong(songId: string): Promise<Recording[]> {
  return withDatabase((db) =>
    result(db.transaction(STORE, 'readonly').objectStore(STORE).index(SONG_INDEX).getAll(songId)),
  );
}

export function deleteRecording(id: string): Promise<void> {
  return withDatabase(async (db) => {
    const tx = db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).delete(id);
    await done(tx);
  });
}

/** Removes every recording of each song, one song at a time; never rejects. */
export async function purgeRecordingsForSongs(songIds: readonly string[]): Promise<void> {
  for (const songId of songIds) {
    try {
      const recordings = await listRecordingsForSong(songId);
      for (const recording of recordings) await deleteRecording(recording.id);
      if (recordings.length > 0) for (const listener of [...onRecordingsChanged]) listener(songId);
    } catch (error) {
      console.error(`Failed to clean up recordings for song ${songId}`, error);
    }
  }
}

/** Removes every recording of the given songs in one transaction; listeners are not told. */
export async function bulkPurgeRecordings(songIds: readonly string[]): Promise<void> {
  if (songIds.length === 0) return;
  await withDatabase(async (db) => {
    const tx = db.transaction(STORE, 'readwrite');
    const store = tx.objectStore(STORE);
    const index = store.index(SONG_INDEX);
    for (const songId of new Set(songIds)) {
      const keys = index.getAllKeys(IDBKeyRange.only(songId));
      keys.onsuccess = () => {
        for (const key of keys.result) store.delete(key);
      };
    }
    await done(tx);
  });
}
