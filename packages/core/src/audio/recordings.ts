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
    tx.onerror = () => reject(tx.error);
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
