// Pending changes found on the machine without an account, kept apart until an account can prove they are its own.
// Shared by every account of the installation and never deleted: a record may be somebody's only copy.

import Dexie, { type DexieOptions, type Table } from 'dexie';

import { QUARANTINE_DATABASE } from '../storage/accountScope';
import type { OutboxEntry, SongRow } from '../storage/syncDatabase';

export interface QuarantineRecord {
  key: string;
  source: 'legacy-unscoped';
  entityType: string;
  /** The change's entity id when it was a text, else "". */
  entityId: string;
  /** The legacy outbox entry exactly as stored; null for a dirty row without an entry. */
  entry: OutboxEntry | null;
  row: SongRow | null;
  quarantinedAt: string;
  /** Set while the legacy database that the record came from still exists. */
  awaitingLegacyDelete?: true;
  /** Why the record will not be adopted; absent while it waits. */
  stranded?: string;
}

export class QuarantineDatabase extends Dexie {
  declare records: Table<QuarantineRecord, string>;

  constructor(options?: DexieOptions) {
    super(QUARANTINE_DATABASE, options);
    this.version(1).stores({ records: 'key, [entityType+entityId], stranded' });
  }
}

/** Whether the database exists, without creating it. */
export async function databaseExists(name: string, options?: DexieOptions): Promise<boolean> {
  const probe = new Dexie(name, options);
  try {
    await probe.open();
    return true;
  } catch (error) {
    if (error instanceof Dexie.NoSuchDatabaseError) return false;
    throw error;
  } finally {
    probe.close();
  }
}

/**
 * Writes one pass's records in one transaction. A rewritten record keeps when it was first quarantined and any
 * reason it was stranded for; flagged records of the same entities that this pass no longer produces are left over
 * from an earlier read whose legacy change has since been replaced, and are marked "superseded".
 */
export async function writeQuarantineRecords(
  db: QuarantineDatabase,
  records: QuarantineRecord[],
): Promise<void> {
  await db.transaction('rw', db.records, async () => {
    const newKeys = new Set(records.map((record) => record.key));
    const entities = new Map<string, [string, string]>();
    for (const record of records) {
      entities.set(JSON.stringify([record.entityType, record.entityId]), [
        record.entityType,
        record.entityId,
      ]);
    }
    // One indexed read for every entity of this pass, not one per entity; a stored record with a new record's key
    // belongs to the same entity, so it is among them.
    const same = await db.records
      .where('[entityType+entityId]')
      .anyOf([...entities.values()])
      .toArray();
    const stored = new Map(same.map((old) => [old.key, old]));
    const merged = records.map((record) => {
      const before = stored.get(record.key);
      if (!before) return record;
      const next: QuarantineRecord = { ...record, quarantinedAt: before.quarantinedAt };
      if (before.stranded) next.stranded = before.stranded;
      return next;
    });
    const superseded = same
      .filter((old) => old.awaitingLegacyDelete === true && !newKeys.has(old.key) && !old.stranded)
      .map((old): QuarantineRecord => ({ ...old, stranded: 'superseded' }));
    await db.records.bulkPut([...merged, ...superseded]);
  });
}

/** Once the legacy database is gone, its records are ordinary waiting or stranded records. */
export async function clearAwaitingLegacyDelete(db: QuarantineDatabase): Promise<void> {
  await db.records
    .filter((record) => record.awaitingLegacyDelete === true)
    .modify((record) => {
      delete record.awaitingLegacyDelete;
    });
}
