// The song the editor is shown: the new song being written, the open stored song, or nothing.
import type { EditorSong } from '../../editor/Editor';
import { DRAFT_SONG_ID } from '../../editor/editor-text';
import type { Song } from '../../storage/syncDatabase';

export const UNTITLED_SONG = 'Untitled Song';
export const NO_SONG: EditorSong = { id: '', title: UNTITLED_SONG, lyrics: '' };

export function draftSong(lyrics: string): EditorSong {
  return { id: DRAFT_SONG_ID, title: UNTITLED_SONG, lyrics };
}

export function storedEditorSong(song: Song): EditorSong {
  return {
    id: song.id,
    title: song.title,
    lyrics: song.lyrics,
    bpm: song.bpm ?? null,
    key: song.key ?? null,
    genre: song.genre ?? null,
    metronomeSettings: song.metronomeSettings,
    updatedAt: song.updatedAt,
  };
}

/** The title the unsaved-changes dialog names. */
export function guardSongTitle(isDraft: boolean, song: { title?: string } | undefined): string {
  if (isDraft) return UNTITLED_SONG;
  return song?.title ? song.title : UNTITLED_SONG;
}
