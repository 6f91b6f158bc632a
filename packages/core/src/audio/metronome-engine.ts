// A look-ahead scheduler: a coarse timer wakes it, and every tick that falls within the horizon is placed at an
// exact time on the sink's audio clock. A late timer therefore never shifts the beat; it only shortens the lead.
import { findSound, type AccentLevel, type MetronomeSound, type TimeSignature } from './metronome-tables';

export type SubdivisionMode = 'quarter' | 'eighth' | 'sixteenth' | 'triplet';

export interface MetronomeConfig {
  /** Quarter notes per minute, whatever the time signature. */
  bpm: number;
  timeSignature: TimeSignature;
  subdivisionMode: SubdivisionMode;
  accentPattern: { pattern: AccentLevel[] };
  soundId: string;
  /** 0..1 */
  volume: number;
  /** 0..100 */
  swingPercent: number;
  /** Carried with the settings; playback sounds the same either way. */
  audibleDuringRecording: boolean;
  countInBars: number;
}

const defaults: MetronomeConfig = {
  bpm: 120,
  timeSignature: { beats: 4, subdivision: 4 },
  subdivisionMode: 'quarter',
  accentPattern: { pattern: [2, 1, 1, 1] },
  soundId: 'click',
  volume: 0.7,
  swingPercent: 0,
  audibleDuringRecording: false,
  countInBars: 1,
};
export const DEFAULT_METRONOME_CONFIG: Readonly<MetronomeConfig> = Object.freeze(defaults);

export interface MetronomeTick {
  beatIndex: number;
  subdivisionIndex: number;
  /** Beats since start, count-in included. */
  absoluteBeat: number;
  accentLevel: AccentLevel;
  isDownbeat: boolean;
  /** Seconds on the sink's audio clock. */
  scheduledTime: number;
  isCountIn: boolean;
  /** 1-based during the count-in, 0 otherwise. */
  countInBar: number;
}

export type MetronomeState = 'stopped' | 'counting-in' | 'playing';

export interface AudioSink {
  /** The audio clock, in seconds. */
  getCurrentTime(): number;
  /** Plays one tick at `tick.scheduledTime`; no sound definition for an unknown sound id. */
  playTick(tick: MetronomeTick, sound: MetronomeSound | undefined, volume: number): void;
}

/** The timer the scheduler and its beat callbacks run on; the page's own by default. */
export interface MetronomeTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const pageTimers: MetronomeTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Period of the scheduling loop. */
export const LOOKAHEAD_MS = 25;
/** How far ahead of the audio clock ticks are placed, in seconds. */
export const SCHEDULE_AHEAD = 0.1;
/** The first tick's distance from the clock at start, in seconds. */
export const START_OFFSET = 0.05;
/** 2/3 − 1/2: swing 100 turns straight eighths into a triplet feel. */
const SWING_RANGE = 2 / 3 - 1 / 2;

const SUBDIVISIONS_PER_BEAT: Record<SubdivisionMode, number> = {
  quarter: 1,
  eighth: 2,
  sixteenth: 4,
  triplet: 3,
};

function plainPattern(beats: number): AccentLevel[] {
  return Array.from({ length: beats }, (_, i) => (i === 0 ? 2 : 1));
}

function copyConfig(config: MetronomeConfig): MetronomeConfig {
  return {
    ...config,
    timeSignature: { ...config.timeSignature },
    accentPattern: { pattern: [...config.accentPattern.pattern] },
  };
}

export class MetronomeEngine {
  private config: MetronomeConfig;
  private readonly timers: MetronomeTimers;
  private sink: AudioSink | null = null;
  private visualCallback: ((tick: MetronomeTick) => void) | null = null;
  private onStateChange: ((state: MetronomeState) => void) | null = null;
  private onCountInComplete: (() => void) | null = null;
  private state: MetronomeState = 'stopped';
  private loopTimer: unknown = null;
  private nextTickTime = 0;
  private beatIndex = 0;
  private subdivisionIndex = 0;
  private absoluteBeat = 0;
  private countInTotal = 0;
  private countInRemaining = 0;

  constructor(config: Partial<MetronomeConfig> = {}, timers: MetronomeTimers = pageTimers) {
    this.config = copyConfig({ ...DEFAULT_METRONOME_CONFIG, ...config } as MetronomeConfig);
    this.timers = timers;
  }

  setAudioSink(sink: AudioSink | null): void {
    this.sink = sink;
  }

  setVisualCallback(callback: ((tick: MetronomeTick) => void) | null): void {
    this.visualCallback = callback;
  }

  setOnStateChange(callback: ((state: MetronomeState) => void) | null): void {
    this.onStateChange = callback;
  }

  setOnCountInComplete(callback: (() => void) | null): void {
    this.onCountInComplete = callback;
  }

  /** Applies from the next tick computed; ticks already placed keep their times. */
  updateConfig(partial: Partial<MetronomeConfig>): void {
    const next = copyConfig({ ...this.config, ...partial } as MetronomeConfig);
    const beats = next.timeSignature.beats;
    if (next.accentPattern.pattern.length !== beats) next.accentPattern = { pattern: plainPattern(beats) };
    this.config = next;
    // A shorter bar while running: the next tick must still name a beat of the bar.
    if (this.beatIndex >= beats) this.beatIndex = 0;
  }

  getConfig(): MetronomeConfig {
    return copyConfig(this.config);
  }

  getState(): MetronomeState {
    return this.state;
  }

  getSecondsPerBeat(): number {
    return ((60 / this.config.bpm) * 4) / this.config.timeSignature.subdivision;
  }

  getSubdivisionsPerBeat(): number {
    return SUBDIVISIONS_PER_BEAT[this.config.subdivisionMode] ?? 1;
  }

  getSubdivisionDuration(index: number): number {
    const beat = this.getSecondsPerBeat();
    const { subdivisionMode, swingPercent } = this.config;
    if (subdivisionMode === 'eighth' && swingPercent > 0) {
      const ratio = 0.5 + (swingPercent / 100) * SWING_RANGE;
      const half = beat / 2;
      return index % 2 === 0 ? 2 * half * ratio : 2 * half * (1 - ratio);
    }
    return beat / this.getSubdivisionsPerBeat();
  }

  start(): void {
    if (this.state !== 'stopped') return;
    const sink = this.sink;
    if (!sink) throw new Error('MetronomeEngine: AudioSink must be set before starting');
    this.resetCounters();
    if (this.config.countInBars > 0) {
      this.countInTotal = this.countInRemaining = this.config.countInBars * this.config.timeSignature.beats;
      this.setState('counting-in');
    } else {
      this.setState('playing');
    }
    this.nextTickTime = sink.getCurrentTime() + START_OFFSET;
    this.schedule();
  }

  stop(): void {
    if (this.state === 'stopped') return;
    if (this.loopTimer !== null) this.timers.clearTimeout(this.loopTimer);
    this.loopTimer = null;
    this.setState('stopped');
    this.resetCounters();
  }

  private resetCounters(): void {
    this.beatIndex = 0;
    this.subdivisionIndex = 0;
    this.absoluteBeat = 0;
    this.countInTotal = 0;
    this.countInRemaining = 0;
  }

  /** Read afresh: a callback run while scheduling may have stopped the engine. */
  private isRunning(): boolean {
    return this.state !== 'stopped';
  }

  private setState(state: MetronomeState): void {
    this.state = state;
    this.onStateChange?.(state);
  }

  private readonly schedule = (): void => {
    this.loopTimer = null;
    const sink = this.sink;
    if (this.state === 'stopped' || !sink) return;
    const horizon = sink.getCurrentTime() + SCHEDULE_AHEAD;
    while (this.nextTickTime < horizon && this.isRunning()) {
      this.scheduleTick(sink, this.nextTickTime);
      this.advance();
    }
    // A callback may have stopped the engine meanwhile.
    if (this.isRunning()) this.loopTimer = this.timers.setTimeout(this.schedule, LOOKAHEAD_MS);
  };

  private scheduleTick(sink: AudioSink, time: number): void {
    const first = this.subdivisionIndex === 0;
    const accentLevel: AccentLevel = first ? (this.config.accentPattern.pattern[this.beatIndex] ?? 1) : 1;
    const isCountIn = this.state === 'counting-in';
    const beats = this.config.timeSignature.beats;
    const tick: MetronomeTick = {
      beatIndex: this.beatIndex,
      subdivisionIndex: this.subdivisionIndex,
      absoluteBeat: this.absoluteBeat,
      accentLevel,
      isDownbeat: this.beatIndex === 0 && first,
      scheduledTime: time,
      isCountIn,
      countInBar: isCountIn ? Math.floor((this.countInTotal - this.countInRemaining) / beats) + 1 : 0,
    };
    if (accentLevel !== 0) sink.playTick(tick, findSound(this.config.soundId), this.config.volume);
    const visual = this.visualCallback;
    if (first && visual) {
      // Fires when the tick sounds; silent beats are shown too.
      const delayMs = Math.max(0, (time - sink.getCurrentTime()) * 1000);
      this.timers.setTimeout(() => visual(tick), delayMs);
    }
  }

  private advance(): void {
    this.nextTickTime += this.getSubdivisionDuration(this.subdivisionIndex);
    this.subdivisionIndex += 1;
    if (this.subdivisionIndex < this.getSubdivisionsPerBeat()) return;
    this.subdivisionIndex = 0;
    this.beatIndex += 1;
    this.absoluteBeat += 1;
    if (this.state === 'counting-in') {
      this.countInRemaining -= 1;
      if (this.countInRemaining <= 0) {
        this.beatIndex = 0;
        this.setState('playing');
        this.onCountInComplete?.();
      }
    }
    if (this.beatIndex >= this.config.timeSignature.beats) this.beatIndex = 0;
  }
}
