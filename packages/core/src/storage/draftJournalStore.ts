// The editor's unsaved state of each song, kept in the account's local storage so that a crash or a killed
// process loses at most the last moment of typing. One record per song; "new" stands for the unsaved new song.
import { z } from 'zod';

import { DRAFT_JOURNAL_KEY, draftJournalKey } from './accountScope';
import { listLocalKeys, readLocal, removeLocal, tryWriteLocal } from './localStore';

export const NEW_SONG_JOURNAL_ID = 'new';

const journalRecordSchema = z.object({
  songId: z.string().min(1),
  title: z.string(),
  lyrics: z.string(),
  metronomeSettings: z.record(z.unknown()).optional(),
  /** The stored song's `updatedAt` the edits started from; none for the new song. */
  baseUpdatedAt: z.string().optional(),
  /** ISO time in UTC of the write, in the service's time as the song's own stamps are. */
  writtenAt: z.string().datetime(),
});

export type DraftJournalRecord = z.infer<typeof journalRecordSchema>;

/** As stored: with the account, since a name alone cannot tell apart account ids that hold colons. */
const storedRecordSchema = journalRecordSchema.extend({ accountId: z.string() });

export interface DraftJournalStore {
  /** False when the record could not be kept (storage full or disabled). */
  write(record: DraftJournalRecord): boolean;
  /** The song's record; one that fails its schema is removed and reads as none. */
  read(songId: string): DraftJournalRecord | null;
  remove(songId: string): void;
  /** Every readable record of the account. */
  list(): DraftJournalRecord[];
  /** The songs whose records were found damaged (and removed) since the last call, to be named to the user. */
  takeUnreadable(): string[];
}

export function createDraftJournalStore(accountId: string): DraftJournalStore {
  const unreadable = new Set<string>();
  const read = (songId: string): DraftJournalRecord | null => {
    const name = draftJournalKey(songId, accountId);
    const text = readLocal(name);
    if (text === null) return null;
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = null;
    }
    const result = storedRecordSchema.safeParse(parsed);
    if (!result.success) {
      removeLocal(name);
      unreadable.add(songId);
      return null;
    }
    const { accountId: owner, ...record } = result.data;
    return owner === accountId && record.songId === songId ? record : null;
  };
  return {
    write: (record) =>
      tryWriteLocal(draftJournalKey(record.songId, accountId), JSON.stringify({ ...record, accountId })),
    read,
    remove: (songId) => removeLocal(draftJournalKey(songId, accountId)),
    list() {
      const prefix = `${DRAFT_JOURNAL_KEY}:`;
      const suffix = `:${accountId}`;
      const records: DraftJournalRecord[] = [];
      for (const key of listLocalKeys()) {
        if (!key.startsWith(prefix) || !key.endsWith(suffix)) continue;
        const songId = key.slice(prefix.length, key.length - suffix.length);
        if (songId === '') continue;
        const record = read(songId);
        if (record) records.push(record);
      }
      return records;
    },
    takeUnreadable() {
      const ids = [...unreadable];
      unreadable.clear();
      return ids;
    },
  };
}
