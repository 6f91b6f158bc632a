// A benchmark-only page: one window of the application's song sync, with the account and its engine set up as the
// application does, driven by sync-cycles.ts. It is never part of the shipped page.

import { setAuthToken } from '../../src/api/token';
import { hasUnsyncedChanges } from '../../src/storage/syncDatabase';
import { openSyncAccount, type SyncAccount } from '../../src/storage/openSyncAccount';
import type { EntitySyncEngine } from '../../src/sync/engine';
import { setUpSongSync } from '../../src/sync/useSongSync';

export interface CyclesWindow {
  open(token: string, accountId: string): Promise<void>;
  /** Types a token into the song (a new song without a row); answers whether it was stored within `waitMs`. */
  edit(songId: string, token: string, waitMs: number): Promise<boolean>;
  /** Pushes and pulls until nothing is left to send, or `budgetMs` has passed. */
  drain(budgetMs: number): Promise<boolean>;
  lyrics(): Promise<[string, string][]>;
  /** The song's row and queued entries as stored, for the report of a loss. */
  inspect(songId: string): Promise<unknown>;
  /** What is still queued: entity, operation and attempts of each entry. */
  queued(): Promise<unknown[]>;
}

let opened: { account: SyncAccount; engine: EntitySyncEngine } | null = null;
const current = () => {
  if (!opened) throw new Error('The account is not open in this window');
  return opened;
};

const cycles: CyclesWindow = {
  async open(token, accountId) {
    setAuthToken(token);
    const account = openSyncAccount(accountId);
    await account.lockAcquired;
    opened = { account, engine: setUpSongSync(account, { invalidate: () => {} }).engine };
  },
  async edit(songId, token, waitMs) {
    const { account, engine } = current();
    const work = (async () => {
      const row = await account.stores.songStore.get(songId);
      const at = new Date().toISOString();
      if (!row) {
        await engine.create({
          id: songId,
          title: songId,
          lyrics: token,
          createdAt: at,
          updatedAt: at,
          deletedAt: null,
        });
      } else {
        await engine.update({ ...row, lyrics: `${row.lyrics}\n${token}`, updatedAt: at });
      }
    })();
    const late = new Promise<boolean>((resolve) => setTimeout(() => resolve(false), waitMs));
    return Promise.race([work.then(() => true), late]);
  },
  async drain(budgetMs) {
    const { account, engine } = current();
    const deadline = Date.now() + budgetMs;
    while (Date.now() < deadline) {
      await engine.reconcile({ full: true }).catch(() => {});
      if (!(await hasUnsyncedChanges(account.db))) return true;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    return false;
  },
  async lyrics() {
    return (await current().account.stores.songStore.list()).map((song) => [song.id, song.lyrics]);
  },
  async inspect(songId) {
    const { db } = current().account;
    const tail = (text: string | undefined) => text?.split('\n').slice(-3).join(' ');
    const row = await db.songs.get(songId);
    const entries = await db.outbox.where('entityId').equals(songId).toArray();
    return {
      row: row && { ...row, lyrics: tail(row.lyrics) },
      entries: entries.map((e) => ({
        ...e,
        payload: e.payload && { ...e.payload, lyrics: tail(e.payload.lyrics) },
      })),
    };
  },
  async queued() {
    const entries = await current().account.db.outbox.toArray();
    return entries.map(({ payload: _, ...entry }) => entry);
  },
};

declare global {
  interface Window {
    cycles: CyclesWindow;
  }
}

window.cycles = cycles;
document.getElementById('root')!.dataset.ready = 'true';
