// Keeps the open song's unsaved state in local storage, off the typing path: a change schedules one write, which
// runs in an idle moment within a second and reads the state as it is then, so a burst of keys costs one write.
import { useCallback, useEffect, useRef } from 'react';

import { serviceClock } from '../api/serviceClock';
import { notify } from '../shell/toasts/notify';
import {
  NEW_SONG_JOURNAL_ID,
  type DraftJournalRecord,
  type DraftJournalStore,
} from '../storage/draftJournalStore';
import type { MetronomeSettings } from '../storage/syncDatabase';

/** A change waits this long, so that the keys of one burst share a write... */
export const JOURNAL_DELAY_MS = 750;
/** ...then at most this long for an idle moment: a change is on disk within a second. */
export const JOURNAL_IDLE_TIMEOUT_MS = 200;

export const COULD_NOT_KEEP_COPY = 'Could not keep a local copy of your changes.';
export const RECOVERED_NEW_SONG = 'Recovered an unsaved new song.';
export const recoveredSongText = (title: string) => `Recovered unsaved changes to “${title}”.`;
/** Unsaved changes kept on this computer whose record was damaged; `title` is unknown for the new song's. */
export const unreadableChangesText = (title: string | null) =>
  `${title === null ? 'Unsaved changes' : `Unsaved changes to “${title}”`} kept on this computer were damaged ` +
  'and could not be recovered.';

export interface JournalledState {
  /** The song's id, or `NEW_SONG_JOURNAL_ID` for the unsaved new song. */
  songId: string;
  title: string;
  lyrics: string;
  metronomeSettings?: MetronomeSettings;
  baseUpdatedAt?: string;
}

export interface StoredSongState {
  title: string;
  lyrics: string;
  metronomeSettings?: MetronomeSettings;
  updatedAt?: string;
}

export const journalIdOf = (songId: string, isDraft: boolean) => (isDraft ? NEW_SONG_JOURNAL_ID : songId);

const sameSettings = (a?: MetronomeSettings, b?: MetronomeSettings) =>
  JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/**
 * Whether the record holds what the stored song does not: other content, made on the stored version itself or
 * written after the song's last change. Without a stored song (the new song) any record counts.
 */
export function isRecoverable(record: DraftJournalRecord, stored: StoredSongState | null): boolean {
  if (!stored) return true;
  const differs =
    record.title !== stored.title ||
    record.lyrics !== stored.lyrics ||
    !sameSettings(record.metronomeSettings, stored.metronomeSettings);
  if (!differs) return false;
  if (!stored.updatedAt || record.baseUpdatedAt === stored.updatedAt) return true;
  const storedAt = Date.parse(stored.updatedAt);
  return Number.isNaN(storedAt) || Date.parse(record.writtenAt) > storedAt;
}

export interface DraftJournal {
  /** The state changed; the scheduled write reads it through the hook's `read`. */
  noteChange(): void;
  /** The song's record is no longer wanted (saved or discarded); a scheduled write is dropped. */
  forget(songId: string): void;
  read(songId: string): DraftJournalRecord | null;
}

/** `read` gives the state to keep, or null when there is nothing unsaved. */
export function useDraftJournal(
  store: DraftJournalStore | undefined,
  read: () => JournalledState | null,
): DraftJournal {
  const latestRead = useRef(read);
  useEffect(() => {
    latestRead.current = read;
  });
  const pending = useRef<(() => void) | null>(null);
  /** One warning per run of failed writes, not one per keystroke. */
  const warned = useRef(false);

  const write = useCallback(() => {
    pending.current = null;
    const state = latestRead.current();
    if (!store || !state) return;
    const kept = store.write({ ...state, writtenAt: new Date(serviceClock.now()).toISOString() });
    if (kept) {
      warned.current = false;
    } else if (!warned.current) {
      warned.current = true;
      notify('info', COULD_NOT_KEEP_COPY);
    }
  }, [store]);

  const noteChange = useCallback(() => {
    if (!store || pending.current !== null) return;
    let cancel = () => {};
    const timer = setTimeout(() => {
      if (typeof requestIdleCallback === 'function') {
        const idle = requestIdleCallback(write, { timeout: JOURNAL_IDLE_TIMEOUT_MS });
        cancel = () => cancelIdleCallback(idle);
      } else {
        cancel = () => {};
        write();
      }
    }, JOURNAL_DELAY_MS);
    cancel = () => clearTimeout(timer);
    pending.current = () => cancel();
  }, [store, write]);

  const dropPending = () => {
    pending.current?.();
    pending.current = null;
  };
  const forget = useCallback(
    (songId: string) => {
      dropPending();
      store?.remove(songId);
    },
    [store],
  );
  const readRecord = useCallback((songId: string) => store?.read(songId) ?? null, [store]);

  useEffect(() => () => dropPending(), []);

  return { noteChange, forget, read: readRecord };
}

/** What the frame opens at start for the records left by a run that ended without saving. */
export type JournalStart = { kind: 'song'; id: string } | { kind: 'new-song' } | null;

/** The songs the journal holds records of that this device does not hold (a rebuilt database lost them). */
export function journalledElsewhere(
  store: DraftJournalStore,
  storedSong: (id: string) => StoredSongState | undefined,
): string[] {
  return store
    .list()
    .map((record) => record.songId)
    .filter((id) => id !== NEW_SONG_JOURNAL_ID && !storedSong(id));
}

/**
 * The newest record worth recovering decides: a stored song's opens that song, as does one of a song the account
 * holds (`inAccount`) that this device has yet to fetch; the new song's, or one of a song deleted meanwhile
 * (moved to the new song's record), opens the new song. Records that hold nothing new go.
 */
export function journalStart(
  store: DraftJournalStore,
  storedSong: (id: string) => StoredSongState | undefined,
  inAccount: readonly string[] = [],
): JournalStart {
  const candidates: DraftJournalRecord[] = [];
  for (const record of store.list()) {
    if (record.songId === NEW_SONG_JOURNAL_ID) {
      candidates.push(record);
      continue;
    }
    const stored = storedSong(record.songId);
    if (stored && !isRecoverable(record, stored)) store.remove(record.songId);
    else candidates.push(record);
  }
  const newest = candidates.sort((a, b) => Date.parse(b.writtenAt) - Date.parse(a.writtenAt))[0];
  if (!newest) return null;
  if (newest.songId === NEW_SONG_JOURNAL_ID) return { kind: 'new-song' };
  // The editor judges the record against the song once it has arrived.
  if (storedSong(newest.songId) || inAccount.includes(newest.songId))
    return { kind: 'song', id: newest.songId };
  // A new song's record is never overwritten: the deleted song's waits for a later start.
  if (candidates.some((record) => record.songId === NEW_SONG_JOURNAL_ID)) return { kind: 'new-song' };
  if (store.write({ ...newest, songId: NEW_SONG_JOURNAL_ID })) store.remove(newest.songId);
  return { kind: 'new-song' };
}
