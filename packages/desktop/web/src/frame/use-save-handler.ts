// The editor's save: creates the new song or a song deleted elsewhere, updates a stored one, and feeds the
// writing statistics once the save has gone through.
import { useCallback, useLayoutEffect, useRef } from 'react';

import { serviceErrorCode } from '@versari/core/api/index.ts';
import { isTitleBlank } from '@versari/core/editor/editor-text.ts';
import { COULD_NOT_SAVE, type EditorSong, type SongSaveRequest } from '@versari/core/editor/Editor.tsx';
import type { Preferences } from '@versari/core/prefs/index.ts';
import { TitleRequiredError } from '@versari/core/shell/dialogs/index.ts';
import { recordSongCreated, recordWordChange } from '@versari/core/shell/frame/index.ts';
import { getGoalsTracker } from '@versari/core/shell/goals/index.ts';
import { notify } from '@versari/core/shell/toasts/index.ts';
import { DiskFullError, type Song } from '@versari/core/storage/index.ts';
import type { CreatedSong, NewSongInput } from '@versari/core/sync/index.ts';

export { COULD_NOT_SAVE };
export const KEPT_AS_NEW_SONG = 'This song was deleted elsewhere. Your changes were kept as a new song.';

export interface SaveContext {
  accountId: string;
  preferences: Preferences;
  isDraft: boolean;
  draftLyrics: string;
  /** The song the editor shows, when it is one the local list no longer holds. */
  keptSong: EditorSong | null;
  songs: readonly Song[];
  createSong(input: NewSongInput): Promise<CreatedSong>;
  updateSong(id: string, changes: Partial<Omit<Song, 'id'>>, baseUpdatedAt?: string): Promise<void>;
  /** Told after every save that went through, the create of a song included. */
  noteSongSaved(id: string): void;
  /** The created song replaces the draft (or the kept song) in the editor. */
  onCreated(song: CreatedSong): void;
  setSaving(saving: boolean): void;
  onWordsRecorded(): void;
}

function createFailureText(error: unknown): string {
  if (error instanceof DiskFullError) return error.message;
  if (serviceErrorCode(error) === 'FORBIDDEN' && error instanceof Error && error.message)
    return error.message;
  return COULD_NOT_SAVE;
}

export function useSaveHandler(context: SaveContext): (request: SongSaveRequest) => Promise<void> {
  const latest = useRef(context);
  useLayoutEffect(() => {
    latest.current = context;
  });
  /**
   * The lyrics of the last save that went through: the words of the next save of that song are counted from
   * them, since the local list may not hold the saved text yet (a song just created, a write not read back).
   */
  const lastSaved = useRef<{ id: string; lyrics: string } | null>(null);
  return useCallback(async (request: SongSaveRequest) => {
    if (isTitleBlank(request.title)) throw new TitleRequiredError();
    const c = latest.current;
    const tracker = getGoalsTracker(c.accountId);
    const { notifications, goals } = c.preferences;
    const recordWords = (savedBefore: string) => {
      const before = lastSaved.current?.id === request.id ? lastSaved.current.lyrics : savedBefore;
      const milestone = recordWordChange(
        tracker,
        notifications,
        before,
        request.lyrics,
        goals.sessionIdleTimeoutMinutes,
      );
      if (milestone) notify('info', milestone);
      c.onWordsRecorded();
    };
    const noteSaved = (id: string) => (lastSaved.current = { id, lyrics: request.lyrics });
    const stored = c.songs.find((song) => song.id === request.id);
    const kept = !c.isDraft && !stored && c.keptSong?.id === request.id ? c.keptSong : null;
    c.setSaving(true);
    try {
      if (c.isDraft || kept) {
        let created: CreatedSong;
        try {
          created = await c.createSong({
            title: request.title,
            lyrics: request.lyrics,
            ...(request.metronomeSettings ? { metronomeSettings: request.metronomeSettings } : {}),
          });
        } catch (error) {
          const text = createFailureText(error);
          notify('info', text);
          // The editor keeps the text as unsaved, and the guard does not let it go.
          throw new Error(text, { cause: error });
        }
        c.onCreated(created);
        // The create has been pushed when it resolves: its first backup can follow, like any later save's.
        c.noteSongSaved(created.id);
        const createdFrom = kept ? kept.lyrics : c.draftLyrics;
        noteSaved(created.id);
        if (kept) {
          recordWords(createdFrom);
          notify('info', KEPT_AS_NEW_SONG);
          return;
        }
        recordWords(createdFrom);
        const milestone = recordSongCreated(tracker, notifications, c.songs.length);
        if (milestone) notify('info', milestone);
        notify('autoSave', 'Song saved');
        return;
      }
      await c.updateSong(
        request.id,
        {
          title: request.title,
          lyrics: request.lyrics,
          ...(request.metronomeSettings ? { metronomeSettings: request.metronomeSettings } : {}),
        },
        request.baseUpdatedAt,
      );
      recordWords(stored?.lyrics ?? '');
      noteSaved(request.id);
      c.noteSongSaved(request.id);
      notify('autoSave', 'Song saved');
      notify('versionSaved', 'Changes recorded in version history');
    } finally {
      latest.current.setSaving(false);
    }
  }, []);
}
