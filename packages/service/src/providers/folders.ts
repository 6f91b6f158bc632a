import { randomUUID } from 'node:crypto';

import { prepared, type Db } from '../db/open.js';
import type { Clock } from '../services.js';

export const ROOT_ID = 'root';
/** Folders within folders, far beyond any backup path: a deeper path costs every listing below it. */
export const MAX_FOLDER_DEPTH = 64;
/** Items one folder holds: years of backups of a large account. */
export const MAX_FOLDER_ENTRIES = 10_000;
export const TOO_DEEP = `A folder may be at most ${MAX_FOLDER_DEPTH} levels deep.`;
export const TOO_MANY_ENTRIES = `A folder may hold at most ${MAX_FOLDER_ENTRIES.toLocaleString('en-US')} items.`;

/** An item that would take a folder past one of its bounds; the message says which. */
export class FolderLimit extends Error {}

export type ItemKind = 'folder' | 'file';

export interface FolderItem {
  id: string;
  parentId: string;
  name: string;
  kind: ItemKind;
  /** Bytes of a file's text; 0 for a folder. */
  size: number;
}

interface ItemRow {
  id: string;
  parent_id: string;
  name: string;
  kind: ItemKind;
  size: number;
}

const COLUMNS = 'id, parent_id, name, kind, COALESCE(length(CAST(content AS BLOB)), 0) AS size';

const toItem = (row: ItemRow): FolderItem => ({
  id: row.id,
  parentId: row.parent_id,
  name: row.name,
  kind: row.kind,
  size: row.size,
});

/** One provider's folders and files of one drive (the drive of one account), kept in the service's database. */
export class FolderTree {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly provider: string,
    private readonly drive: string,
  ) {}

  get(id: string): FolderItem | null {
    const row = prepared(
      this.db,
      `SELECT ${COLUMNS} FROM provider_items WHERE provider = ? AND drive = ? AND id = ?`,
    ).get(this.provider, this.drive, id) as ItemRow | undefined;
    return row ? toItem(row) : null;
  }

  /** True for the top and for any folder below it; a file holds nothing. */
  exists(id: string): boolean {
    return id === ROOT_ID || this.get(id)?.kind === 'folder';
  }

  /** Folders and files, ordered by name, then id. */
  children(parentId: string, offset = 0, limit = -1): FolderItem[] {
    const rows = prepared(
      this.db,
      `SELECT ${COLUMNS} FROM provider_items WHERE provider = ? AND drive = ? AND parent_id = ?
         ORDER BY name, id LIMIT ? OFFSET ?`,
    ).all(this.provider, this.drive, parentId, limit, offset) as ItemRow[];
    return rows.map(toItem);
  }

  /** The first item of the name, of any kind. */
  find(parentId: string, name: string, ignoreCase = false): FolderItem | null {
    const wanted = ignoreCase ? name.toLowerCase() : name;
    return (
      this.children(parentId).find((item) => (ignoreCase ? item.name.toLowerCase() : item.name) === wanted) ??
      null
    );
  }

  /** The item at the names, or null when one is missing or a name on the way is a file. */
  resolve(names: readonly string[], ignoreCase = false): FolderItem | { id: typeof ROOT_ID } | null {
    let current: FolderItem | { id: typeof ROOT_ID } = { id: ROOT_ID };
    for (const name of names) {
      if ('kind' in current && current.kind !== 'folder') return null;
      const next = this.find(current.id, name, ignoreCase);
      if (!next) return null;
      current = next;
    }
    return current;
  }

  /** Items directly in the folder. */
  count(parentId: string): number {
    return (
      prepared(
        this.db,
        'SELECT COUNT(*) AS n FROM provider_items WHERE provider = ? AND drive = ? AND parent_id = ?',
      ).get(this.provider, this.drive, parentId) as { n: number }
    ).n;
  }

  /** Levels from the top to the folder (0 for the top), counted no further than one past the bound. */
  private depthOf(id: string): number {
    let depth = 0;
    let item = id === ROOT_ID ? null : this.get(id);
    while (item && depth <= MAX_FOLDER_DEPTH) {
      depth++;
      item = item.parentId === ROOT_ID ? null : this.get(item.parentId);
    }
    return depth;
  }

  /** Throws a `FolderLimit` when the folder can take no further item. */
  private checkRoom(parentId: string): void {
    if (this.depthOf(parentId) >= MAX_FOLDER_DEPTH) throw new FolderLimit(TOO_DEEP);
    if (this.count(parentId) >= MAX_FOLDER_ENTRIES) throw new FolderLimit(TOO_MANY_ENTRIES);
  }

  create(parentId: string, name: string, id: string = randomUUID()): FolderItem {
    this.checkRoom(parentId);
    prepared(
      this.db,
      'INSERT INTO provider_items (id, provider, drive, parent_id, name, created_at) VALUES (?, ?, ?, ?, ?, ?)',
    ).run(id, this.provider, this.drive, parentId, name, this.clock.now());
    return { id, parentId, name, kind: 'folder', size: 0 };
  }

  createFile(parentId: string, name: string, content: string, id: string = randomUUID()): FolderItem {
    this.checkRoom(parentId);
    prepared(
      this.db,
      `INSERT INTO provider_items (id, provider, drive, parent_id, name, kind, content, created_at)
         VALUES (?, ?, ?, ?, ?, 'file', ?, ?)`,
    ).run(id, this.provider, this.drive, parentId, name, content, this.clock.now());
    return { id, parentId, name, kind: 'file', size: Buffer.byteLength(content) };
  }

  /** A file's text; null for a folder or an id that is not there. */
  content(id: string): string | null {
    const row = prepared(
      this.db,
      "SELECT content FROM provider_items WHERE provider = ? AND drive = ? AND id = ? AND kind = 'file'",
    ).get(this.provider, this.drive, id) as { content: string | null } | undefined;
    return row?.content ?? null;
  }

  /** Removes the item and everything below it. */
  remove(id: string): void {
    this.db.transaction(() => {
      const pending = [id];
      while (pending.length > 0) {
        const next = pending.pop() as string;
        for (const child of this.children(next)) pending.push(child.id);
        prepared(this.db, 'DELETE FROM provider_items WHERE provider = ? AND drive = ? AND id = ?').run(
          this.provider,
          this.drive,
          next,
        );
      }
    })();
  }

  /** The names from the top down to the item. */
  namesOf(id: string): string[] {
    const names: string[] = [];
    let item = this.get(id);
    while (item) {
      names.unshift(item.name);
      item = item.parentId === ROOT_ID ? null : this.get(item.parentId);
    }
    return names;
  }
}
