// The status line under the title: the song's tempo, key and genre, the text's statistics the preferences ask for,
// and whether the song is saved. The statistics are counted from the editor's deferred copy of the text, so a
// keystroke's own render never waits for them.
import { memo, useMemo } from 'react';

import type { Preferences } from '../prefs';
import { textStats, type LyricsStats } from './text-stats';

export interface SongFacts {
  bpm?: number | null;
  key?: string | null;
  genre?: string | null;
}

export function statusItems(song: SongFacts, stats: LyricsStats, prefs: Preferences['editor']): string[] {
  const items: string[] = [];
  if (song.bpm != null) items.push(`BPM: ${song.bpm}`);
  if (song.key) items.push(`Key: ${song.key}`);
  if (song.genre) items.push(song.genre);
  if (prefs.showWordCount) items.push(`${stats.words} words`);
  if (prefs.showCharacterCount) items.push(`${stats.characters} chars`);
  if (prefs.showSyllableCount) items.push(`${stats.syllables} syllables`);
  if (prefs.showLineCount) items.push(`${stats.lines} lines`);
  if (prefs.showReadingTime) items.push(`${Math.ceil(stats.readingTimeSeconds / 60)} min read`);
  return items;
}

export interface SaveStateInput {
  isDraft: boolean;
  dirty: boolean;
  isSaving: boolean;
  /** Why the last save failed, while it is the last word. */
  failure: string | null;
  isSyncPending: boolean;
}

export function saveStateText({ isDraft, dirty, isSaving, failure, isSyncPending }: SaveStateInput): string {
  if (isDraft) return dirty ? 'New — unsaved' : 'New';
  if (isSaving) return 'Saving...';
  if (failure !== null) return `Not saved: ${failure}`;
  if (dirty) return 'Unsaved changes';
  return isSyncPending ? 'Saved · syncing…' : 'Saved';
}

export interface StatusLineProps {
  bpm?: number | null;
  /** The song's key (`key` is React's own prop). */
  songKey?: string | null;
  genre?: string | null;
  /** The text the statistics count. */
  text: string;
  editor: Preferences['editor'];
  saveState: string;
}

/** Memoised on plain values: the frame may hand a new song object on every render. */
export const StatusLine = memo(function StatusLine({
  text,
  editor,
  saveState,
  bpm,
  songKey,
  genre,
}: StatusLineProps) {
  // Once per change of the text, not per render.
  const stats = useMemo(() => textStats(text), [text]);
  const items = useMemo(
    () => statusItems({ bpm, key: songKey, genre }, stats, editor),
    [bpm, songKey, genre, stats, editor],
  );
  return (
    <div className="song-meta">
      {items.map((item, index) => (
        <span key={index}>{item}</span>
      ))}
      <span className="save-state">{saveState}</span>
    </div>
  );
});
