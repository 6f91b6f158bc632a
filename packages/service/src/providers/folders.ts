import { randomUUID } from 'node:crypto';

import { prepared, type Db } from '../db/open.js';
import type { Clock } from '../services.js';

export const ROOT_ID = 'root';

export interface FolderItem {
  id: string;
  parentId: string;
  name: string;
}

interface ItemRow {
  id: string;
  parent_id: string;
  name: string;
}

const toItem = (row: ItemRow): FolderItem => ({ id: row.id, parentId: row.parent_id, name: row.name });

/** One provider's folders of one drive (the drive of a registered client), kept in the service's database. */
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
      'SELECT id, parent_id, name FROM provider_items WHERE provider = ? AND drive = ? AND id = ?',
    ).get(this.provider, this.drive, id) as ItemRow | undefined;
    return row ? toItem(row) : null;
  }

  exists(id: string): boolean {
    return id === ROOT_ID || this.get(id) !== null;
  }

  /** Ordered by name, then id. */
  children(parentId: string, offset = 0, limit = -1): FolderItem[] {
    const rows = prepared(
      this.db,
      `SELECT id, parent_id, name FROM provider_items WHERE provider = ? AND drive = ? AND parent_id = ?
         ORDER BY name, id LIMIT ? OFFSET ?`,
    ).all(this.provider, this.drive, parentId, limit, offset) as ItemRow[];
    return rows.map(toItem);
  }

  find(parentId: string, name: string, ignoreCase = false): FolderItem | null {
    const wanted = ignoreCase ? name.toLowerCase() : name;
    return (
      this.children(parentId).find((item) => (ignoreCase ? item.name.toLowerCase() : item.name) === wanted) ??
      null
    );
  }

  /** The folder at the names, or null when one is missing. */
  resolve(names: readonly string[], ignoreCase = false): FolderItem | { id: typeof ROOT_ID } | null {
    let current: FolderItem | { id: typeof ROOT_ID } = { id: ROOT_ID };
    for (const name of names) {
      const next = this.find(current.id, name, ignoreCase);
      if (!next) return null;
      current = next;
    }
    return current;
  }

  create(parentId: string, name: string, id: string = randomUUID()): FolderItem {
    prepared(
      this.db,
      'INSERT INTO provider_items (id, provider, drive, parent_id, name, created_at) VALUES (?, ?, ?, ?, ?, ?)',
    ).run(id, this.provider, this.drive, parentId, name, this.clock.now());
    return { id, parentId, name };
  }

  /** Removes the folder and everything below it. */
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

  /** The names from the top down to the folder. */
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
