// The editor's "Record" tab: quick takes for the open song, transcribed and inserted at the caret.
import { FileInput, Mic, Pause, Play, Square, Trash2 } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';

import {
  distinctLabel,
  formatDuration,
  plainLabel,
  recordingPrefsToConstraints,
  recordingPrefsToRecorderOptions,
  resolveAutoLabel,
  type RecordingPrefs,
} from './recording-functions';
import { useDeletion, usePlayback, useTranscribing, type ListItem } from './recording-list';
import { saveAgain, storeOrKeep, useUnsavedTakes } from './unsaved-takes';
import { RECORDINGS_UNREADABLE, useSongRecordings } from './use-song-recordings';
import { useTakeCapture } from './use-take-capture';
import './recorder.css';

export interface MiniRecorderProps {
  /** Null while the editor holds an unsaved new song. */
  songId: string | null;
  /** The open song's title, the {song} of the automatic label. */
  songTitle?: string;
  onInsertText?: (text: string) => void;
  autoTranscribe?: boolean;
  insertTranscriptionAtCursor?: boolean;
  onTranscribeAudio?: (blob: Blob) => Promise<string | null>;
  recordingPrefs: RecordingPrefs;
  confirmBeforeDelete?: boolean;
}

/** The take's song as it was when the take started, and the labels its takes had then. */
interface TakeMeta {
  songId: string;
  title: string;
  taken: string[];
}

const NORMAL_SPEED = { rate: 1, preservesPitch: true };

export function MiniRecorder({
  songId,
  songTitle = '',
  onInsertText,
  autoTranscribe = false,
  insertTranscriptionAtCursor = true,
  onTranscribeAudio,
  recordingPrefs: prefs,
  confirmBeforeDelete = true,
}: MiniRecorderProps) {
  const { recordings, unreadable, addRecording, removeRecording, updateTranscription } =
    useSongRecordings(songId);
  const unsaved = useUnsavedTakes(songId);
  const playback = usePlayback(songId, NORMAL_SPEED);
  const { transcribing, notes, transcribe } = useTranscribing(onTranscribeAudio, updateTranscription, {
    failure: 'Auto-transcribe failed:',
  });

  // The editor on show when an answer arrives, which may no longer be the take's song's.
  const editor = useRef<{ songId: string | null; onInsertText?: (text: string) => void } | null>(null);
  useLayoutEffect(() => {
    editor.current = { songId, onInsertText };
  });
  useEffect(
    () => () => {
      editor.current = null;
    },
    [],
  );

  const take = useTakeCapture<TakeMeta>(async (blob, seconds, meta) => {
    const now = new Date();
    const label = distinctLabel(
      prefs.autoLabel
        ? resolveAutoLabel(prefs.autoLabelFormat, {
            song: meta.title || 'Untitled',
            count: meta.taken.length + 1,
            now,
          })
        : plainLabel(now),
      meta.taken,
    );
    const stored = await storeOrKeep(addRecording, { songId: meta.songId, label, blob, duration: seconds });
    if (!stored || !autoTranscribe) return;
    const text = await transcribe(stored.id, stored.blob);
    // Stored as its own song's transcription in any case; inserted only into that song's editor.
    const shown = editor.current;
    if (text && insertTranscriptionAtCursor && shown?.songId === meta.songId) shown.onInsertText?.(text);
  });

  const deletion = useDeletion(confirmBeforeDelete, removeRecording, (item) => {
    if (playback.playingId === item.id) playback.stopPlayback();
  });

  if (songId === null) {
    return (
      <div className="mini-recorder" data-testid="mini-recorder">
        <p className="mini-recorder-empty">Save your song first to start recording</p>
        {deletion.dialog}
      </div>
    );
  }

  const toggle = () => {
    if (take.recording) {
      take.stop();
      return;
    }
    void take.start(
      {
        constraints: recordingPrefsToConstraints(prefs),
        recorderOptions: recordingPrefsToRecorderOptions(prefs),
        gainPercent: null,
      },
      { songId, title: songTitle, taken: [...recordings, ...unsaved].map((item) => item.label) },
    );
  };

  const items: ListItem[] = [
    ...unsaved.map((t) => ({
      id: t.key,
      label: t.label,
      blob: t.blob,
      duration: t.duration,
      unsaved: true,
      saving: t.saving === true,
    })),
    ...recordings,
  ];

  return (
    <div className="mini-recorder" data-testid="mini-recorder">
      <div className="mini-recorder-controls">
        <button
          type="button"
          data-testid="mini-rec-btn"
          className={take.recording ? 'mini-rec-btn recording' : 'mini-rec-btn'}
          title={take.recording ? 'Stop' : 'Record'}
          aria-label={take.recording ? 'Stop' : 'Record'}
          onClick={toggle}
        >
          {take.recording ? <Square size={16} aria-hidden="true" /> : <Mic size={16} aria-hidden="true" />}
        </button>
        <span className="mini-recorder-time">{formatDuration(take.seconds)}</span>
        <span className="mini-recorder-status">{take.recording ? 'Recording...' : 'Ready'}</span>
      </div>
      {unreadable ? (
        <p className="mini-recorder-empty" role="alert">
          {RECORDINGS_UNREADABLE}
        </p>
      ) : items.length === 0 ? (
        <p className="mini-recorder-empty">No recordings yet</p>
      ) : (
        <ul className="mini-recorder-list">
          {items.map((item) => {
            const playing = playback.playingId === item.id;
            return (
              <li key={item.id} className="mini-recorder-item" data-testid="mini-recorder-item">
                <button
                  type="button"
                  title={playing ? 'Pause' : 'Play'}
                  aria-label={playing ? 'Pause' : 'Play'}
                  onClick={() => playback.toggle(item)}
                >
                  {playing ? <Pause size={14} aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
                </button>
                <span className="mini-recorder-label">{item.label}</span>
                {transcribing.has(item.id) ? (
                  <span className="mini-recorder-text">Transcribing…</span>
                ) : item.transcription ? (
                  <span className="mini-recorder-text" title={item.transcription}>
                    {item.transcription}
                  </span>
                ) : notes.has(item.id) ? (
                  <span className="mini-recorder-text mini-recorder-note" role="status">
                    {notes.get(item.id)}
                  </span>
                ) : null}
                <span className="mini-recorder-duration">{formatDuration(item.duration)}</span>
                {item.unsaved ? (
                  <button
                    type="button"
                    disabled={item.saving}
                    aria-busy={item.saving}
                    onClick={() =>
                      void saveAgain(
                        addRecording,
                        unsaved.find((t) => t.key === item.id)!,
                      )
                    }
                  >
                    {item.saving ? 'Saving…' : 'Save again'}
                  </button>
                ) : item.transcription ? (
                  <button
                    type="button"
                    title="Insert transcription at cursor"
                    aria-label="Insert transcription at cursor"
                    onClick={() => onInsertText?.(item.transcription!)}
                  >
                    <FileInput size={14} aria-hidden="true" />
                  </button>
                ) : (
                  !transcribing.has(item.id) && (
                    <button type="button" onClick={() => void transcribe(item.id, item.blob)}>
                      Transcribe
                    </button>
                  )
                )}
                <button
                  type="button"
                  title="Delete recording"
                  aria-label="Delete recording"
                  onClick={() => deletion.request(item)}
                >
                  <Trash2 size={14} aria-hidden="true" />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {deletion.dialog}
    </div>
  );
}
