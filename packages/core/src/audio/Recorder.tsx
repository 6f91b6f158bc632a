// The "Voice Recorder" view: a song's voice notes with the metronome, gain and level meter, silence trimming,
// automatic labels and stop, import, playback, transcription, copying and the word bank.
import { Check, Copy, Download, Mic, Pause, Play, Square, Trash2, Upload } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';

import { trpc } from '../api';
import { notify } from '../shell/toasts/notify';
import { LEVEL_BINS, useMediaCapture } from './media-capture';
import { MetronomePanel, type MetronomeHandle } from './MetronomePanel';
import {
  distinctLabel,
  fileLabel,
  formatDuration,
  pcmToWavBytes,
  plainLabel,
  recordingPrefsToConstraints,
  recordingPrefsToRecorderOptions,
  resolveAutoLabel,
  trimmableChannel,
  trimSilence,
  type RecordingPrefs,
} from './recording-functions';
import {
  TRANSCRIBE_TIMEOUT_MS,
  useDeletion,
  usePlayback,
  useTranscribing,
  type ListItem,
} from './recording-list';
import { saveAgain, storeOrKeep, useUnsavedTakes } from './unsaved-takes';
import { RECORDINGS_UNREADABLE, useSongRecordings } from './use-song-recordings';
import { useTakeCapture } from './use-take-capture';
import './recorder.css';

export interface RecorderSong {
  id: string;
  title: string;
}

export interface RecorderProps {
  songId: string | null;
  songTitle: string | null;
  songs: RecorderSong[];
  onSelectSong(id: string): void;
  metronomeSettings?: Record<string, unknown> | null;
  onNavigateToSongs?: () => void;
  autoTranscribe?: boolean;
  onTranscribeAudio?: (blob: Blob) => Promise<string | null>;
  recordingPrefs: RecordingPrefs;
  confirmBeforeDelete?: boolean;
}

const BAR_COUNT = 12;
const REST = Array.from({ length: BAR_COUNT }, () => 20);
const IMPORT_TYPES = '.wav,.mp3,.m4a,.flac,.ogg,.webm';
const WORD_LIMIT = 200;
const NOTES_LIMIT = 2000;

/** The song a take belongs to, fixed when it starts. */
interface TakeMeta {
  songId: string;
  title: string;
  count: number;
  /** The labels the song's takes had when this one started. */
  taken: string[];
}

type Flash = { id: string; state: 'copied' | 'copy-failed' | 'saved' } | null;

export function Recorder({
  songId,
  songTitle,
  songs,
  onSelectSong,
  metronomeSettings,
  onNavigateToSongs,
  autoTranscribe = false,
  onTranscribeAudio,
  recordingPrefs: prefs,
  confirmBeforeDelete = true,
}: RecorderProps) {
  const capture = useMediaCapture();
  const { recordings, unreadable, addRecording, removeRecording, updateTranscription } =
    useSongRecordings(songId);
  const unsaved = useUnsavedTakes(songId);
  const playback = usePlayback(songId, {
    rate: prefs.defaultPlaybackSpeed,
    preservesPitch: prefs.pitchPreservation,
  });
  const { transcribing, notes, transcribe } = useTranscribing(onTranscribeAudio, updateTranscription, {
    timeoutMs: TRANSCRIBE_TIMEOUT_MS,
    failure: '[Recorder] Transcription failed:',
  });
  const [bars, setBars] = useState<number[]>(REST);
  const [flash, setFlash] = useState<Flash>(null);
  const importInput = useRef<HTMLInputElement | null>(null);
  const metronome = useRef<MetronomeHandle | null>(null);
  const utils = trpc.useUtils();
  const saveWord = trpc.wordbank.create.useMutation();

  const trimmed = useCallback(
    async (blob: Blob, duration: number): Promise<{ blob: Blob; duration: number }> => {
      if (!prefs.silenceTrimming) return { blob, duration };
      try {
        const decoded = await capture.decode(blob);
        const channel = trimmableChannel(decoded.channels, prefs.channels);
        if (channel === null) return { blob, duration };
        const cut = trimSilence(channel, decoded.sampleRate, prefs.silenceThresholdDb);
        if (cut.trimmedStartMs === 0 && cut.trimmedEndMs === 0) return { blob, duration };
        return {
          blob: new Blob([pcmToWavBytes(cut.samples, decoded.sampleRate) as BlobPart], { type: 'audio/wav' }),
          duration: Math.round(cut.samples.length / decoded.sampleRate),
        };
      } catch {
        return { blob, duration };
      }
    },
    [capture, prefs.channels, prefs.silenceThresholdDb, prefs.silenceTrimming],
  );

  const take = useTakeCapture<TakeMeta>(async (recorded, seconds, meta) => {
    const { blob, duration } = await trimmed(recorded, seconds);
    const now = new Date();
    const label = distinctLabel(
      prefs.autoLabel
        ? resolveAutoLabel(prefs.autoLabelFormat, {
            song: meta.title || 'Untitled',
            count: meta.count + 1,
            now,
          })
        : plainLabel(now),
      meta.taken,
    );
    const stored = await storeOrKeep(addRecording, { songId: meta.songId, label, blob, duration });
    if (stored && autoTranscribe) void transcribe(stored.id, stored.blob);
  }, prefs.maxDurationMinutes * 60);

  const startTake = () => {
    if (songId === null || take.recording) return;
    void take.start(
      {
        constraints: recordingPrefsToConstraints(prefs),
        recorderOptions: recordingPrefsToRecorderOptions(prefs),
        gainPercent: prefs.inputGain,
      },
      {
        songId,
        title: songTitle ?? '',
        count: recordings.length + unsaved.length,
        taken: [...recordings, ...unsaved].map((item) => item.label),
      },
    );
  };

  // The record button counts in as the metronome's own start does; the count-in's end starts the take.
  const record = () => {
    if (songId === null || take.recording) return;
    const panel = metronome.current;
    if (!panel?.countsIn()) {
      startTake();
      return;
    }
    void panel.startCountIn().then((waiting) => {
      if (!waiting) startTake();
    });
  };

  // The level meter, once per frame while a take runs.
  const handle = take.handle;
  useEffect(() => {
    if (!handle) return undefined;
    const bins = new Uint8Array(LEVEL_BINS);
    let frame = 0;
    const draw = () => {
      handle.readLevels(bins);
      setBars(
        REST.map((_, i) => Math.max(20, (bins[Math.floor((i / BAR_COUNT) * LEVEL_BINS)]! / 255) * 100)),
      );
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      setBars(REST);
    };
  }, [handle]);

  useEffect(() => {
    if (!flash) return undefined;
    const timer = setTimeout(() => setFlash(null), flash.state === 'copy-failed' ? 600 : 1500);
    return () => clearTimeout(timer);
  }, [flash]);

  const onImport = async (event: ChangeEvent<HTMLInputElement>) => {
    const files = [...(event.target.files ?? [])];
    event.target.value = '';
    if (songId === null) return;
    for (const file of files) {
      const blob = new Blob([await file.arrayBuffer()], { type: file.type });
      let duration = 0;
      try {
        duration = Math.round((await capture.decode(blob)).duration);
      } catch {
        duration = 0;
      }
      const stored = await storeOrKeep(addRecording, { songId, label: fileLabel(file.name), blob, duration });
      if (stored && autoTranscribe) void transcribe(stored.id, stored.blob);
    }
  };

  const copy = (item: ListItem) => {
    navigator.clipboard.writeText(item.transcription ?? '').then(
      () => setFlash({ id: item.id, state: 'copied' }),
      () => setFlash({ id: item.id, state: 'copy-failed' }),
    );
  };

  const toWordBank = (item: ListItem) => {
    saveWord.mutate(
      {
        word: item.label.slice(0, WORD_LIMIT),
        notes: (item.transcription ?? '').slice(0, NOTES_LIMIT),
        source: { kind: 'recording' },
        ...(songId !== null ? { linkedSongId: songId } : {}),
      },
      {
        onSuccess: () => {
          setFlash({ id: item.id, state: 'saved' });
          void utils.wordbank.list.invalidate();
        },
        onError: () => notify('info', "Couldn't save to Word Bank"),
      },
    );
  };

  const deletion = useDeletion(confirmBeforeDelete, removeRecording, (item) => {
    if (playback.playingId === item.id) playback.stopPlayback();
  });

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
    <div className="recorder" data-testid="recorder">
      <h2 className="recorder-heading">Voice Recorder</h2>
      <label className="recorder-song">
        <span>Song</span>
        <select
          data-testid="recorder-song-select"
          value={songId ?? ''}
          onChange={(event) => onSelectSong(event.target.value)}
        >
          <option value="" disabled>
            Select a song
          </option>
          {songs.map((song) => (
            <option key={song.id} value={song.id}>
              {song.title || 'Untitled Song'}
            </option>
          ))}
        </select>
      </label>
      {songId === null && (
        <p className="recorder-no-song">
          No song selected — recordings need a song
          {onNavigateToSongs && (
            <button type="button" className="recorder-go-songs" onClick={onNavigateToSongs}>
              Go to Songs
            </button>
          )}
        </p>
      )}
      <MetronomePanel settings={metronomeSettings ?? null} onCountInComplete={startTake} handle={metronome} />
      <div
        className="recorder-visualizer"
        data-testid="recorder-visualizer"
        data-style={prefs.visualizerStyle}
      >
        {bars.map((height, i) => (
          <div
            key={i}
            className="visualizer-bar"
            data-testid="visualizer-bar"
            style={{ height: `${height}%` }}
          />
        ))}
      </div>
      <div className="recorder-time" data-testid="recorder-time">
        {formatDuration(take.seconds)}
      </div>
      <div className="recorder-status">{take.recording ? 'Recording...' : 'Ready to record'}</div>
      <div className="recorder-controls">
        <button
          type="button"
          data-testid="record-button"
          className={take.recording ? 'record-button recording' : 'record-button'}
          disabled={songId === null}
          aria-label={take.recording ? 'Stop recording' : 'Start recording'}
          title={take.recording ? 'Stop recording' : 'Start recording'}
          onClick={() => (take.recording ? take.stop() : record())}
        >
          {take.recording ? <Square aria-hidden="true" /> : <Mic aria-hidden="true" />}
        </button>
        <button
          type="button"
          data-testid="recorder-import-btn"
          className="recorder-import-btn"
          title="Import audio file"
          disabled={songId === null}
          onClick={() => importInput.current?.click()}
        >
          <Upload size={16} aria-hidden="true" /> Import
        </button>
        <input
          ref={importInput}
          data-testid="recorder-import-input"
          type="file"
          accept={IMPORT_TYPES}
          multiple
          hidden
          onChange={(event) => void onImport(event)}
        />
      </div>
      <h3 className="recorder-list-heading">
        Recordings{songId !== null && songTitle ? ` — ${songTitle}` : ''}
      </h3>
      {songId === null ? (
        <p className="recorder-empty">Select a song to see its recordings</p>
      ) : unreadable ? (
        <p className="recorder-empty" role="alert">
          {RECORDINGS_UNREADABLE}
        </p>
      ) : items.length === 0 ? (
        <p className="recorder-empty">No recordings yet for this song</p>
      ) : (
        <ul className="recorder-list" data-testid="recorder-list">
          {items.map((item) => {
            const busy = transcribing.has(item.id);
            const itemFlash = flash?.id === item.id ? flash.state : null;
            const playing = playback.playingId === item.id;
            return (
              <li key={item.id} className="recorder-item" data-testid="recorder-item">
                <div className="recorder-item-main">
                  <span className="recorder-item-label">{item.label}</span>
                  {busy ? (
                    <span className="recorder-item-text">Transcribing…</span>
                  ) : item.transcription ? (
                    <span className="recorder-item-text" title={item.transcription}>
                      {item.transcription}
                    </span>
                  ) : notes.has(item.id) ? (
                    <span className="recorder-item-text recorder-item-note" role="status">
                      {notes.get(item.id)}
                    </span>
                  ) : null}
                  <span className="recorder-item-duration">{formatDuration(item.duration)}</span>
                </div>
                <div className="recorder-item-actions">
                  <button
                    type="button"
                    title={playing ? 'Pause' : 'Play'}
                    aria-label={playing ? 'Pause' : 'Play'}
                    onClick={() => playback.toggle(item)}
                  >
                    {playing ? <Pause size={16} aria-hidden="true" /> : <Play size={16} aria-hidden="true" />}
                  </button>
                  {item.unsaved ? (
                    <button
                      type="button"
                      className="recorder-save-again"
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
                  ) : (
                    <>
                      {onTranscribeAudio && !item.transcription && !busy && (
                        <button type="button" onClick={() => void transcribe(item.id, item.blob)}>
                          Transcribe
                        </button>
                      )}
                      {item.transcription && (
                        <>
                          <button
                            type="button"
                            aria-label="Copy transcription to clipboard"
                            className={itemFlash === 'copy-failed' ? 'copy-failed' : undefined}
                            title={
                              itemFlash === 'copied'
                                ? 'Copied to clipboard'
                                : itemFlash === 'copy-failed'
                                  ? "Couldn't copy — try again"
                                  : 'Copy transcription'
                            }
                            onClick={() => copy(item)}
                          >
                            {itemFlash === 'copied' ? (
                              <Check size={16} aria-hidden="true" />
                            ) : (
                              <Copy size={16} aria-hidden="true" />
                            )}
                          </button>
                          <button
                            type="button"
                            aria-label="Save transcription to Word Bank"
                            title={itemFlash === 'saved' ? 'Saved to Word Bank' : 'Save to Word Bank'}
                            onClick={() => toWordBank(item)}
                          >
                            {itemFlash === 'saved' ? (
                              <Check size={16} aria-hidden="true" />
                            ) : (
                              <Download size={16} aria-hidden="true" />
                            )}
                          </button>
                        </>
                      )}
                    </>
                  )}
                  <button
                    type="button"
                    title="Delete recording"
                    aria-label="Delete recording"
                    onClick={() => deletion.request(item)}
                  >
                    <Trash2 size={16} aria-hidden="true" />
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {deletion.dialog}
    </div>
  );
}
