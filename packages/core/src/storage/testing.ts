// Test helpers: a private in-memory IndexedDB per test, so suites never share databases, and a full disk.
import Dexie, { type DexieOptions } from 'dexie';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';

export function freshIndexedDb(): DexieOptions {
  return { indexedDB: new IDBFactory(), IDBKeyRange };
}

/**
 * How a full disk fails a write: the engine's own error, or a transaction (or bulk write) that it aborted; the web
 * view's store fails the record with an UnknownError, or aborts the commit naming no error.
 */
export type DiskFullForm =
  'QuotaExceededError' | 'transaction abort' | 'bulk write' | 'record not stored' | 'commit aborted';

function diskFullError(form: DiskFullForm): Error {
  const quota = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  if (form === 'QuotaExceededError') return quota;
  if (form === 'transaction abort') return new Dexie.AbortError('Transaction aborted', quota);
  if (form === 'record not stored') {
    const unknown = new DOMException('Unable to store record in object store', 'UnknownError');
    return new Dexie.AbortError('Transaction aborted', unknown);
  }
  if (form === 'commit aborted') return new Dexie.AbortError('Transaction aborted');
  return new Dexie.BulkError('bulkPut(): 1 of 1 operations failed', { 0: quota });
}

/**
 * A database whose writes fail as on a full disk while `fill` says so, and whose opens too when asked (a database
 * that must be made or upgraded first); reads go on working. Pass `dexie` where `freshIndexedDb()` would go.
 */
export function fullDisk(options: DexieOptions = freshIndexedDb()) {
  let failing: DiskFullForm | Error | null = null;
  let opensFail = false;
  const failure = () => (failing instanceof Error ? failing : diskFullError(failing ?? 'QuotaExceededError'));
  const addon = (db: Dexie) =>
    db.use({
      stack: 'dbcore',
      name: 'fullDisk',
      create: (down) => ({
        ...down,
        table: (name) => {
          const table = down.table(name);
          return {
            ...table,
            mutate: (request) => (failing === null ? table.mutate(request) : Promise.reject(failure())),
          };
        },
      }),
    });
  const factory = options.indexedDB as IDBFactory;
  const indexedDB = new Proxy(factory, {
    get(target, property) {
      if (property === 'open' && opensFail)
        return () => {
          throw failure();
        };
      const value: unknown = Reflect.get(target, property);
      return typeof value === 'function' ? (value as (...args: unknown[]) => unknown).bind(target) : value;
    },
  });
  return {
    dexie: { ...options, indexedDB, addons: [...(options.addons ?? []), addon] } satisfies DexieOptions,
    /** Fails every write from now on, with this error or in this form of a full disk; opens as well if asked. */
    fill(form: DiskFullForm | Error = 'QuotaExceededError', { opens = false } = {}) {
      failing = form;
      opensFail = opens;
    },
    free() {
      failing = null;
      opensFail = false;
    },
  };
}
