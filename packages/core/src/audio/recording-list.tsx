// What both recorders do with a song's list: one playback at a time, transcription, deletion behind the
// optional confirmation, and the unsaved takes at the top.
import { useCallback, useEffect, useRef, useState } from 'react';

import { ConfirmDialog } from '../shell/dialogs/ConfirmDialog';
import { notify } from '../shell/toasts/notify';
import { NO_SPEECH_FOUND_TEXT, TranscriptionNote } from './clip-transcription';
import { useMediaCapture, type Playback } from './media-capture';
import { dropUnsavedTake } from './unsaved-takes';

export const TRANSCRIBE_TIMEOUT_MS = 90_000;

export interface ListItem {
  /** The record's id, or an unsaved take's key. */
  id: string;
  label: string;
  blob: Blob;
  duration: number;
  transcription?: string;
  unsaved?: boolean;
  /** An unsaved take being stored again. */
  saving?: boolean;
}

export function usePlayback(songId: string | null, playback: { rate: number; preservesPitch: boolean }) {
  const capture = useMediaCapture();
  const [playingId, setPlayingId] = useState<string | null>(null);
  const current = useRef<Playback | null>(null);

  const stopPlayback = useCallback(() => {
    current.current?.stop();
    current.current = null;
    setPlayingId(null);
  }, []);

  const toggle = useCallback(
    (item: ListItem) => {
      const wasPlaying = playingId === item.id;
      stopPlayback();
      if (wasPlaying) return;
      const started = capture.play(item.blob, playback, () => {
        if (current.current === started) {
          current.current = null;
          setPlayingId(null);
        }
      });
      current.current = started;
      setPlayingId(item.id);
    },
    [capture, playback, playingId, stopPlayback],
  );

  // Another song, or the end of the view, ends what plays.
  useEffect(() => stopPlayback, [songId, stopPlayback]);

  return { playingId, toggle, stopPlayback };
}

export function useTranscribing(
  onTranscribeAudio: ((blob: Blob) => Promise<string | null>) | undefined,
  store: (id: string, text: string) => Promise<void>,
  options: { timeoutMs?: number; failure: string },
) {
  const [transcribing, setTranscribing] = useState<ReadonlySet<string>>(new Set());
  // Why a take has no text after it was tried, shown in place of "Transcribing…".
  const [notes, setNotes] = useState<ReadonlyMap<string, string>>(new Map());
  const noteFor = useCallback((id: string, note: string | null) => {
    setNotes((all) => {
      if (note === null && !all.has(id)) return all;
      const next = new Map(all);
      if (note === null) next.delete(id);
      else next.set(id, note);
      return next;
    });
  }, []);

  const transcribe = useCallback(
    async (id: string, blob: Blob): Promise<string | null> => {
      if (!onTranscribeAudio) return null;
      noteFor(id, null);
      setTranscribing((ids) => new Set(ids).add(id));
      let timer: ReturnType<typeof setTimeout> | undefined;
      try {
        const work = onTranscribeAudio(blob);
        const text =
          options.timeoutMs === undefined
            ? await work
            : await Promise.race([
                work,
                new Promise<never>((_, reject) => {
                  timer = setTimeout(
                    () => reject(new Error(`Transcription timed out after ${options.timeoutMs! / 1000}s`)),
                    options.timeoutMs,
                  );
                }),
              ]);
        if (text === '') noteFor(id, NO_SPEECH_FOUND_TEXT);
        if (!text) return null;
        await store(id, text);
        return text;
      } catch (error) {
        if (error instanceof TranscriptionNote) noteFor(id, error.message);
        console.error(options.failure, error instanceof Error ? error.message : error);
        return null;
      } finally {
        clearTimeout(timer);
        setTranscribing((ids) => {
          const next = new Set(ids);
          next.delete(id);
          return next;
        });
      }
    },
    [noteFor, onTranscribeAudio, options.failure, options.timeoutMs, store],
  );

  return { transcribing, notes, transcribe };
}

/** Deletion with the optional confirmation; an unsaved take goes from the page's list. */
export function useDeletion(
  confirmBeforeDelete: boolean,
  remove: (id: string) => Promise<void>,
  after: (item: ListItem) => void,
) {
  const [pending, setPending] = useState<ListItem | null>(null);

  const run = useCallback(
    async (item: ListItem) => {
      after(item);
      try {
        if (item.unsaved) dropUnsavedTake(item.id);
        else await remove(item.id);
        notify('info', 'Recording deleted');
      } catch (error) {
        console.error('Failed to delete recording:', error);
      }
    },
    [after, remove],
  );

  const request = useCallback(
    (item: ListItem) => {
      if (confirmBeforeDelete) setPending(item);
      else void run(item);
    },
    [confirmBeforeDelete, run],
  );

  const dialog = pending ? (
    <ConfirmDialog
      title="Delete recording?"
      message={`Delete "${pending.label || 'this recording'}"? This cannot be undone.`}
      confirmLabel="Delete"
      danger
      onConfirm={() => {
        const item = pending;
        setPending(null);
        void run(item);
      }}
      onCancel={() => setPending(null)}
    />
  ) : null;

  return { request, dialog };
}
