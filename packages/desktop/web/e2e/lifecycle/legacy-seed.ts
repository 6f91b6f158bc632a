// The unscoped database an earlier version would leave behind: alpha has an entry and its row, queued before the
// sign-in; beta only a dirty row; gamma a create queued inside the sign-in. Written through IndexedDB directly, as
// that version's own database library did, and held open by a connection that never steps aside.

export interface LegacySeedTimes {
  /** Device times (ISO) at which the changes were queued. */
  alphaQueuedAt: string;
  gammaQueuedAt: string;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function song(id: string, at: string) {
  return { id, title: id, lyrics: `${id} lyrics`, createdAt: at, updatedAt: at, deletedAt: null, _dirty: 1 };
}

/** Seeds the legacy database and answers the open connection, which the caller closes to let the deletion through. */
export async function seedLegacyDatabase(times: LegacySeedTimes): Promise<IDBDatabase> {
  const open = indexedDB.open('versari-sync', 10);
  open.onupgradeneeded = () => {
    const db = open.result;
    db.createObjectStore('songs', { keyPath: 'id' }).createIndex('_dirty', '_dirty');
    db.createObjectStore('outbox', { keyPath: 'seq' }).createIndex('entityId', 'entityId');
  };
  const db = await request(open);
  const tx = db.transaction(['songs', 'outbox'], 'readwrite');
  const songs = tx.objectStore('songs');
  const outbox = tx.objectStore('outbox');
  songs.put(song('song_alpha', times.alphaQueuedAt));
  songs.put(song('song_beta', times.alphaQueuedAt));
  songs.put(song('song_gamma', times.gammaQueuedAt));
  const entry = (seq: number, id: string, op: string, at: string) => ({
    seq,
    entityType: 'song',
    entityId: id,
    op,
    payload: song(id, at),
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: at,
  });
  outbox.put(entry(1, 'song_alpha', 'update', times.alphaQueuedAt));
  outbox.put(entry(2, 'song_gamma', 'create', times.gammaQueuedAt));
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  // No version-change handler: like a window of that version, it keeps the database until it is closed.
  return db;
}

/** A song created later through the older window's own connection, as that window would save it. */
export async function writeLegacyCreate(db: IDBDatabase, id: string, at: string, seq: number): Promise<void> {
  const tx = db.transaction(['songs', 'outbox'], 'readwrite');
  tx.objectStore('songs').put(song(id, at));
  tx.objectStore('outbox').put({
    seq,
    entityType: 'song',
    entityId: id,
    op: 'create',
    payload: song(id, at),
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: at,
  });
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
}

/** A large legacy database for the migration benchmark: `count` dirty rows, each with an outbox entry. */
export async function seedManyLegacyChanges(count: number): Promise<void> {
  const open = indexedDB.open('versari-sync', 10);
  open.onupgradeneeded = () => {
    const db = open.result;
    db.createObjectStore('songs', { keyPath: 'id' }).createIndex('_dirty', '_dirty');
    db.createObjectStore('outbox', { keyPath: 'seq' }).createIndex('entityId', 'entityId');
  };
  const db = await request(open);
  const tx = db.transaction(['songs', 'outbox'], 'readwrite');
  const at = new Date().toISOString();
  for (let i = 0; i < count; i += 1) {
    const row = { ...song(`song_${i}`, at), lyrics: 'la '.repeat(200) };
    tx.objectStore('songs').put(row);
    tx.objectStore('outbox').put({
      seq: i + 1,
      entityType: 'song',
      entityId: row.id,
      op: 'update',
      payload: row,
      baseUpdatedAt: null,
      attempts: 0,
      createdAt: at,
    });
  }
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
  db.close();
}
