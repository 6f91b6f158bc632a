// A song's recordings as the recorders show them: newest first, reloaded when a save or purge touches the song.
import { useCallback, useEffect, useState } from 'react';

import {
  deleteRecording,
  listRecordingsForSong,
  onRecordingsChanged,
  setRecordingTranscription,
  storeTake,
  type Recording,
} from './recordings';

/** Shown in place of the list when this computer's store of voice notes cannot be read. */
export const RECORDINGS_UNREADABLE =
  'The voice notes stored on this computer could not be read. They are left as they are; restart Versari to try again.';

export interface SongRecordings {
  recordings: Recording[];
  /** The song's list could not be read: the list is not empty, only unknown. */
  unreadable: boolean;
  /**
   * Stores a take for `forSongId` (the hook's song unless given) and resolves with it; nothing without a song.
   * Only a take of the hook's own song joins the list on show.
   */
  addRecording(
    blob: Blob,
    label: string,
    duration: number,
    forSongId?: string,
  ): Promise<Recording | undefined>;
  removeRecording(id: string): Promise<void>;
  updateTranscription(id: string, text: string): Promise<void>;
}

const newestFirst = (list: Recording[]) =>
  [...list].sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));

const NONE: Recording[] = [];

export function useSongRecordings(songId: string | null): SongRecordings {
  // The list is held with the song it belongs to, so another song's list never shows, not even until a load ends.
  const [held, setHeld] = useState<{ songId: string | null; list: Recording[]; failed?: boolean }>({
    songId: null,
    list: NONE,
  });
  const [changes, setChanges] = useState(0);
  const recordings = songId !== null && held.songId === songId ? held.list : NONE;
  const unreadable = songId !== null && held.songId === songId && held.failed === true;

  useEffect(() => {
    if (songId === null) return undefined;
    const listener = (changed: string) => {
      if (changed === songId) setChanges((count) => count + 1);
    };
    onRecordingsChanged.add(listener);
    return () => {
      onRecordingsChanged.delete(listener);
    };
  }, [songId]);

  useEffect(() => {
    if (songId === null) return undefined;
    let live = true;
    listRecordingsForSong(songId).then(
      (list) => {
        if (live) setHeld({ songId, list: newestFirst(list) });
      },
      (error: unknown) => {
        console.error('Failed to load recordings', error);
        if (live) setHeld({ songId, list: NONE, failed: true });
      },
    );
    return () => {
      live = false;
    };
  }, [songId, changes]);

  const addRecording = useCallback(
    async (blob: Blob, label: string, duration: number, forSongId?: string) => {
      const target = forSongId ?? songId;
      if (target === null) return undefined;
      const stored = await storeTake(target, { blob, label, duration });
      if (target === songId) {
        setHeld((prev) => ({
          songId: target,
          list: [stored, ...(prev.songId === target ? prev.list.filter((r) => r.id !== stored.id) : [])],
        }));
      }
      return stored;
    },
    [songId],
  );

  const removeRecording = useCallback(async (id: string) => {
    await deleteRecording(id);
    setHeld((prev) => ({ ...prev, list: prev.list.filter((recording) => recording.id !== id) }));
  }, []);

  const updateTranscription = useCallback(async (id: string, text: string) => {
    await setRecordingTranscription(id, text);
    setHeld((prev) => ({
      ...prev,
      list: prev.list.map((recording) =>
        recording.id === id ? { ...recording, transcription: text } : recording,
      ),
    }));
  }, []);

  return { recordings, unreadable, addRecording, removeRecording, updateTranscription };
}
