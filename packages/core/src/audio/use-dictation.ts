// Live dictation for the editor: one transcription client at a time, finals turned into text and editing actions.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { buildWhisperConfig, resolveRealtimeModel, type VadEngine } from './dictation-config';
import { cleanTranscript, finalizeTranscript, type VoiceCommandMatch } from './dictation-text';
import { rejectionText, useHostBridge } from './host-bridge';
import {
  NativeTranscriber,
  type TranscriberDataEvent,
  type TranscriberErrorEvent,
  type TranscriberState,
  type VadDataEvent,
  type VadDiagnosticDataEvent,
} from './native-transcriber';

export const MAX_RECENT_BOUNDARIES = 8;
export const SILERO_FALLBACK_NOTICE =
  'The Silero voice detector could not be loaded, so the simpler detector is used.';
export const COMMAND_PREVIEW_MS = 1500;

export interface UseDictationOptions {
  language?: string;
  enabled?: boolean;
  enableVoiceCommands?: boolean;
  onTextReady?: (text: string) => void;
  onScratch?: () => void;
  onBackspace?: (count: number) => void;
  whisperModel?: string;
  vadEngine?: VadEngine;
  silero?: unknown;
  debugOverlay?: boolean;
  /** The song the dictated text belongs to; a run started for one song never writes into another. */
  songId?: string | null;
}

export interface UseDictationResult {
  isActive: boolean;
  /** Stop was pressed and the host has not yet handed over its last text. */
  isStopping: boolean;
  partialText: string;
  state: TranscriberState;
  start: () => Promise<void>;
  stop: () => Promise<void>;
  error: string | null;
  /** Puts the error away; it also goes by itself once a microphone appears. */
  dismissError: () => void;
  /** Said once: Silero was asked for and the host listens with the simpler detector. */
  notice: string | null;
  dismissNotice: () => void;
  latestDiagnostic: VadDiagnosticDataEvent | null;
  recentBoundaries: VadDataEvent[];
  lastCommands: VoiceCommandMatch[];
  /**
   * Calls the listener with the microphone's level (0 to 1) while dictation runs, and with 0 when it ends.
   * A subscription rather than state: ten levels a second must not render the editor.
   */
  subscribeLevel: (listener: (level: number) => void) => () => void;
}

interface Run {
  client: NativeTranscriber;
  songId: string | null;
  stopping: boolean;
}

const diagnosticsOn = (o: UseDictationOptions) => o.debugOverlay === true && o.vadEngine === 'silero';

export function useDictation(options: UseDictationOptions): UseDictationResult {
  const bridge = useHostBridge();
  const [isActive, setIsActive] = useState(false);
  // From Stop until the host's last text is in: the host still transcribes what was said before Stop.
  const [isStopping, setIsStopping] = useState(false);
  const [partialText, setPartialText] = useState('');
  const [state, setState] = useState<TranscriberState>('idle');
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const fallbackTold = useRef(false);
  const [latestDiagnostic, setLatestDiagnostic] = useState<VadDiagnosticDataEvent | null>(null);
  const [recentBoundaries, setRecentBoundaries] = useState<VadDataEvent[]>([]);
  const [lastCommands, setLastCommands] = useState<VoiceCommandMatch[]>([]);

  // Handlers read the options as they are when an event arrives, not as they were at start.
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });
  const runRef = useRef<Run | null>(null);
  const levelListeners = useRef(new Set<(level: number) => void>());
  const sendLevel = useCallback((level: number) => {
    for (const listener of levelListeners.current) listener(level);
  }, []);
  const subscribeLevel = useCallback((listener: (level: number) => void) => {
    levelListeners.current.add(listener);
    return () => {
      levelListeners.current.delete(listener);
    };
  }, []);
  const previewTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clearPreviewTimer = () => {
    if (previewTimer.current !== null) clearTimeout(previewTimer.current);
    previewTimer.current = null;
  };

  const handleFinal = useCallback((text: string) => {
    const opts = latest.current;
    setPartialText('');
    clearPreviewTimer();
    setLastCommands((prev) => (prev.length === 0 ? prev : []));
    const result = finalizeTranscript(text, { enableVoiceCommands: opts.enableVoiceCommands });
    if (opts.debugOverlay === true) {
      console.debug('[dictation]', {
        raw: text,
        text: result.text,
        commands: result.commands,
        actions: result.actions,
      });
    }
    if (result.text === '' && result.actions.length === 0) return;
    if (result.commands.length > 0) {
      setLastCommands(result.commands);
      previewTimer.current = setTimeout(() => {
        previewTimer.current = null;
        setLastCommands([]);
      }, COMMAND_PREVIEW_MS);
    }
    for (const action of result.actions) {
      if (action.type === 'scratch') opts.onScratch?.();
      else opts.onBackspace?.(action.count);
    }
    if (result.text !== '') opts.onTextReady?.(result.text);
  }, []);

  const stop = useCallback(async () => {
    const run = runRef.current;
    if (run === null || run.stopping) return;
    run.stopping = true;
    setIsStopping(true);
    sendLevel(0);
    // The host flushes the open utterance as a final before it answers, so the subscription stays until then.
    try {
      await run.client.stop();
    } catch {
      // A session that cannot stop is disposed all the same.
    }
    try {
      await run.client.dispose();
    } catch {
      // Nothing is left to clean up on the page's side.
    }
    if (runRef.current === run) {
      runRef.current = null;
      setIsActive(false);
      setPartialText('');
      setState('idle');
    }
    setIsStopping(false);
  }, [sendLevel]);

  const start = useCallback(async () => {
    const opts = latest.current;
    if (opts.enabled === false || runRef.current !== null) return;
    setError(null);
    setPartialText('');
    const client = new NativeTranscriber(bridge);
    const run: Run = { client, songId: opts.songId ?? null, stopping: false };
    runRef.current = run;
    setLatestDiagnostic(null);
    setRecentBoundaries([]);

    const current = () => runRef.current === run;
    // What arrives for a run whose song is no longer open is dropped, not written into the new song.
    const forOpenSong = () => current() && (latest.current.songId ?? null) === run.songId;

    client.on('data', (event: TranscriberDataEvent) => {
      if (!forOpenSong()) return;
      switch (event.kind) {
        case 'vadDiagnostic':
          if (diagnosticsOn(latest.current)) setLatestDiagnostic(event);
          return;
        case 'vad':
          if (
            diagnosticsOn(latest.current) &&
            (event.type === 'speech_start' || event.type === 'speech_end')
          ) {
            setRecentBoundaries((prev) => [event, ...prev].slice(0, MAX_RECENT_BOUNDARIES));
          }
          return;
        case 'partial':
          setPartialText(cleanTranscript(event.text));
          return;
        case 'final':
          handleFinal(event.text);
          return;
        case 'level':
          if (!run.stopping) sendLevel(event.level);
          return;
      }
    });
    client.on('stateChange', (next) => {
      if (current()) setState(next);
    });
    client.on('error', (event: TranscriberErrorEvent) => {
      if (event.recoverable || !current()) return;
      runRef.current = null;
      sendLevel(0);
      setError(event.message);
      setIsActive(false);
      setPartialText('');
      setState('error');
      void client.dispose().catch(() => {});
    });

    try {
      const modelSize = await resolveRealtimeModel(bridge, opts.whisperModel);
      const config = buildWhisperConfig(modelSize, latest.current);
      await client.initialize(config);
      if (!current()) return;
      await client.start();
      if (!current()) return;
      setIsActive(true);
      if (config.vadEngine === 'silero' && !fallbackTold.current) {
        const status = await client.detectorStatus().catch(() => null);
        if (status?.vadFallback != null && current() && !fallbackTold.current) {
          fallbackTold.current = true;
          setNotice(SILERO_FALLBACK_NOTICE);
        }
      }
    } catch (failure) {
      if (!current()) return;
      runRef.current = null;
      setError(rejectionText(failure));
      try {
        await client.dispose();
      } catch {
        // The client is forgotten either way.
      }
    }
  }, [bridge, handleFinal, sendLevel]);

  const enabled = options.enabled !== false;
  useEffect(() => {
    if (!enabled) void stop();
  }, [enabled, stop]);

  const dismissError = useCallback(() => setError(null), []);
  const dismissNotice = useCallback(() => setNotice(null), []);
  // A failure to start (most often: no microphone) is not the last word once one is plugged in.
  const failed = error !== null;
  useEffect(() => {
    const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
    if (!failed || !devices || typeof devices.addEventListener !== 'function') return undefined;
    let live = true;
    const onChange = () => {
      void devices.enumerateDevices().then(
        (found) => {
          if (live && found.some((device) => device.kind === 'audioinput')) setError(null);
        },
        () => undefined,
      );
    };
    devices.addEventListener('devicechange', onChange);
    return () => {
      live = false;
      devices.removeEventListener('devicechange', onChange);
    };
  }, [failed]);

  const songId = options.songId ?? null;
  useEffect(() => {
    const run = runRef.current;
    if (run !== null && run.songId !== songId) void stop();
  }, [songId, stop]);

  useEffect(
    () => () => {
      const run = runRef.current;
      runRef.current = null;
      clearPreviewTimer();
      if (run !== null) void run.client.dispose().catch(() => {});
    },
    [],
  );

  return {
    isActive,
    isStopping,
    partialText,
    state,
    start,
    stop,
    error,
    dismissError,
    notice,
    dismissNotice,
    latestDiagnostic,
    recentBoundaries,
    lastCommands,
    subscribeLevel,
  };
}
