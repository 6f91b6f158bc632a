// What opens when the frame starts, once, as soon as the local songs are known; and which song opened last.
import { useEffect, useLayoutEffect, useRef } from 'react';

import {
  journalledElsewhere,
  journalStart,
  unreadableChangesText,
} from '@versari/core/editor/draft-journal.ts';
import { notify } from '@versari/core/shell/toasts/notify.ts';
import type { Preferences } from '@versari/core/prefs/index.ts';
import type { DraftJournalStore, Song } from '@versari/core/storage/index.ts';
import { TIMED_OUT, withTimeout } from '@versari/core/storage/withTimeout.ts';
import type { PullSongs } from '@versari/core/sync/useSongSync.ts';
import { readLastSongId, writeLastSongId } from '@versari/core/sync/legacy-migration.ts';

/** How long the start waits for the account to say which songs it holds, before it opens anything. */
const ASK_ACCOUNT_MS = 5000;

export interface StartUpActions {
  startDraft(): void;
  openSong(id: string): void;
}

export function useStartUp(
  accountId: string,
  general: Preferences['general'],
  songs: { isLoading: boolean; list: readonly Song[]; pull?: PullSongs },
  actions: StartUpActions,
  journal?: DraftJournalStore,
): void {
  const ran = useRef(false);
  const latest = useRef({ general, songs, actions, journal });
  useLayoutEffect(() => {
    latest.current = { general, songs, actions, journal };
  });
  useEffect(() => {
    if (ran.current || songs.isLoading) return;
    ran.current = true;
    const { songs: s, journal: j } = latest.current;
    // Read when asked: the list may have grown while the account was asked.
    const stored = (id: string) => latest.current.songs.list.find((song) => song.id === id);
    const open = (inAccount: readonly string[]) => {
      const { general: g, actions: a } = latest.current;
      // Edits a previous run did not save come first: the editor puts them back where they were written.
      const left = j ? journalStart(j, stored, inAccount) : null;
      // Never dropped without a word: a damaged record is named, by its song where this device knows it.
      for (const id of j?.takeUnreadable() ?? [])
        notify('info', unreadableChangesText(stored(id)?.title ?? null));
      if (left?.kind === 'song') {
        a.openSong(left.id);
      } else if (left?.kind === 'new-song') {
        a.startDraft();
      } else if (g.startupBehavior === 'new-song') {
        a.startDraft();
      } else if (g.startupBehavior === 'last-song') {
        // Unreadable storage reads as no id: nothing opens.
        const id = readLastSongId(accountId);
        if (id !== null && stored(id)) a.openSong(id);
      }
    };
    // Edits of a song this device does not hold (its database was rebuilt) belong to that song where the account
    // still has it; they become a new song only where it does not, or the service cannot say.
    const elsewhere = j ? journalledElsewhere(j, stored) : [];
    if (elsewhere.length === 0 || !s.pull) open([]);
    else
      withTimeout(s.pull(elsewhere), ASK_ACCOUNT_MS).then(
        (held) => open(held === TIMED_OUT ? [] : held),
        () => open([]),
      );
  }, [accountId, songs.isLoading]);
}

export function useRememberLastSong(accountId: string, openSongId: string | null): void {
  useEffect(() => {
    // A failed write is dropped: it only changes what opens next time.
    if (openSongId !== null) writeLastSongId(accountId, openSongId);
  }, [accountId, openSongId]);
}
