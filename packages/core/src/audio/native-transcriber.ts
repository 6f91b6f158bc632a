// Client of the host's live transcription: the four session commands and the "transcription-event" stream,
// turned into in-page events with camelCase fields.
import { z } from 'zod';

import type { WhisperConfigDto } from './dictation-config';
import type { HostBridge, Unlisten } from './host-bridge';

export type KnownTranscriberState = 'idle' | 'initializing' | 'ready' | 'listening' | 'error';
// A state text the host sends that this page does not know is taken over as it is.
export type TranscriberState = KnownTranscriberState | (string & NonNullable<unknown>);

export interface VadDataEvent {
  kind: 'vad';
  type: string;
  timestamp: number;
  confidence: number | null;
  vadEngine: string;
}

export interface VadDiagnosticDataEvent {
  kind: 'vadDiagnostic';
  pSpeech: number | null;
  state: string;
  vadEngine: string;
  timestamp: number;
}

export interface PartialDataEvent {
  kind: 'partial';
  text: string;
  segmentId: string;
  audioStartMs: number;
  audioEndMs: number;
}

export interface FinalSegment {
  text: string;
  startTime: number | null;
  endTime: number | null;
  confidence: number | null;
}

export interface FinalDataEvent {
  kind: 'final';
  text: string;
  segments: FinalSegment[];
  confidence: number | null;
  audioStartMs: number;
  audioEndMs: number;
  processingMs: number;
}

/** How loud the microphone is: the RMS since the last one, 0 (silence) to 1 (full scale). */
export interface LevelDataEvent {
  kind: 'level';
  level: number;
  timestamp: number;
}

export type TranscriberDataEvent =
  VadDataEvent | VadDiagnosticDataEvent | PartialDataEvent | FinalDataEvent | LevelDataEvent;

export interface TranscriberErrorEvent {
  code: string;
  message: string;
  recoverable: boolean;
}

export interface TranscriberEvents {
  data: TranscriberDataEvent;
  error: TranscriberErrorEvent;
  stateChange: TranscriberState;
}

export type TranscriberEventName = keyof TranscriberEvents;
type Handler<K extends TranscriberEventName> = (value: TranscriberEvents[K]) => void;

export const TRANSCRIPTION_EVENT = 'transcription-event';

// Floats the host cannot write as numbers (not finite) arrive as null.
const float = z.number().nullable();
const time = z.number();

const HostEventSchema = z.discriminatedUnion('kind', [
  z.object({
    kind: z.literal('vadEvent'),
    event_type: z.string(),
    timestamp: time,
    confidence: float,
    vad_engine: z.string(),
  }),
  z.object({
    kind: z.literal('sileroDiagnostic'),
    p_speech: float,
    state: z.string(),
    vad_engine: z.string(),
    timestamp: time,
  }),
  z.object({
    kind: z.literal('partial'),
    text: z.string(),
    segment_id: z.string(),
    audio_start_ms: time,
    audio_end_ms: time,
  }),
  z.object({
    kind: z.literal('final'),
    text: z.string(),
    segments: z.array(z.object({ text: z.string(), startTime: float, endTime: float, confidence: float })),
    confidence: float,
    audio_start_ms: time,
    audio_end_ms: time,
    processing_ms: time,
  }),
  z.object({ kind: z.literal('stateChange'), state: z.string() }),
  z.object({ kind: z.literal('inputLevel'), level: float, timestamp: time }),
  z.object({ kind: z.literal('error'), code: z.string(), message: z.string(), recoverable: z.boolean() }),
]);

/** The detector the session's last start listens with, and why it is not Silero when Silero was asked for. */
export interface DetectorStatus {
  vadEngine: string | null;
  vadFallback: string | null;
}

const DetectorStatusSchema = z.object({
  vadEngine: z.string().nullable(),
  vadFallback: z.string().nullable(),
});

const KNOWN_KINDS = new Set([
  'vadEvent',
  'sileroDiagnostic',
  'partial',
  'final',
  'stateChange',
  'error',
  'inputLevel',
]);

export class NativeTranscriber {
  private currentState: TranscriberState = 'idle';
  private unlisteners: Unlisten[] = [];
  private handlers: { [K in TranscriberEventName]: Set<Handler<K>> } = {
    data: new Set(),
    error: new Set(),
    stateChange: new Set(),
  };
  // Bumped by dispose, so a subscription still being made, or an event still queued, belongs to a dead session.
  private generation = 0;

  constructor(private readonly bridge: HostBridge) {}

  get state(): TranscriberState {
    return this.currentState;
  }

  async initialize(config: WhisperConfigDto): Promise<void> {
    if (this.currentState !== 'idle') {
      throw new Error(`Cannot initialize from state '${this.currentState}'`);
    }
    const generation = this.generation;
    this.setStateLocal('initializing');
    // Subscribe first: whisper_initialize emits its "ready" before it answers.
    const unlisten = await this.bridge.listen(TRANSCRIPTION_EVENT, (event) => {
      if (generation === this.generation) this.handleNativeEvent(event.payload);
    });
    if (generation !== this.generation) {
      await unlisten();
      throw new Error('Transcription was stopped while it was starting.');
    }
    this.unlisteners.push(unlisten);
    await this.bridge.invoke('whisper_initialize', { config });
  }

  async start(): Promise<void> {
    await this.bridge.invoke('whisper_start');
  }

  async stop(): Promise<void> {
    await this.bridge.invoke('whisper_stop');
  }

  /** Null when the host gives no readable answer (a host without the command among them). */
  async detectorStatus(): Promise<DetectorStatus | null> {
    const parsed = DetectorStatusSchema.safeParse(await this.bridge.invoke('whisper_status'));
    return parsed.success ? parsed.data : null;
  }

  pause(): void {
    console.warn('Pausing live transcription is not supported on the desktop.');
  }

  resume(): void {
    console.warn('Resuming live transcription is not supported on the desktop.');
  }

  on<K extends TranscriberEventName>(name: K, handler: Handler<K>): void {
    this.handlers[name].add(handler);
  }

  off<K extends TranscriberEventName>(name: K, handler: Handler<K>): void {
    this.handlers[name].delete(handler);
  }

  async dispose(): Promise<void> {
    this.generation += 1;
    const unlisteners = this.unlisteners;
    this.unlisteners = [];
    this.handlers = { data: new Set(), error: new Set(), stateChange: new Set() };
    try {
      await this.bridge.invoke('whisper_dispose');
    } catch {
      // The session is dropped on the page's side whatever the host answers.
    }
    for (const unlisten of unlisteners) {
      try {
        await unlisten();
      } catch {
        // A subscription that is already gone needs no removal.
      }
    }
    this.currentState = 'idle';
  }

  /** Routes one host payload; payloads of unknown kinds or with unreadable fields are ignored. */
  handleNativeEvent(payload: unknown): void {
    const parsed = HostEventSchema.safeParse(payload);
    if (!parsed.success) {
      const kind = (payload as { kind?: unknown } | null)?.kind;
      if (typeof kind === 'string' && KNOWN_KINDS.has(kind)) {
        console.warn(`Ignoring a malformed "${kind}" transcription event.`);
      }
      return;
    }
    const event = parsed.data;
    switch (event.kind) {
      case 'stateChange':
        this.setStateLocal(event.state);
        return;
      case 'vadEvent':
        this.emit('data', {
          kind: 'vad',
          type: event.event_type,
          timestamp: event.timestamp,
          confidence: event.confidence,
          vadEngine: event.vad_engine,
        });
        return;
      case 'sileroDiagnostic':
        this.emit('data', {
          kind: 'vadDiagnostic',
          pSpeech: event.p_speech,
          state: event.state,
          vadEngine: event.vad_engine,
          timestamp: event.timestamp,
        });
        return;
      case 'inputLevel':
        this.emit('data', {
          kind: 'level',
          level: Math.min(1, Math.max(0, event.level ?? 0)),
          timestamp: event.timestamp,
        });
        return;
      case 'partial':
        this.emit('data', {
          kind: 'partial',
          text: event.text,
          segmentId: event.segment_id,
          audioStartMs: event.audio_start_ms,
          audioEndMs: event.audio_end_ms,
        });
        return;
      case 'final':
        this.emit('data', {
          kind: 'final',
          text: event.text,
          segments: event.segments.map((s) => ({
            text: s.text,
            startTime: s.startTime,
            endTime: s.endTime,
            confidence: s.confidence,
          })),
          confidence: event.confidence,
          audioStartMs: event.audio_start_ms,
          audioEndMs: event.audio_end_ms,
          processingMs: event.processing_ms,
        });
        return;
      case 'error':
        this.emit('error', { code: event.code, message: event.message, recoverable: event.recoverable });
        if (!event.recoverable) this.setStateLocal('error');
        return;
    }
  }

  setStateLocal(state: TranscriberState): void {
    if (state === this.currentState) return;
    this.currentState = state;
    this.emit('stateChange', state);
  }

  emit<K extends TranscriberEventName>(name: K, value: TranscriberEvents[K]): void {
    for (const handler of [...this.handlers[name]]) handler(value);
  }
}
