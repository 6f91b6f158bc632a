// The metronome's sound: one Web Audio context, ticks placed at their exact audio-clock times, and a synthesised
// stand-in for every sample that has not loaded (or never will).
import type { AudioSink, MetronomeTick } from './metronome-engine';
import { SAMPLED_SOUND_IDS, type MetronomeSound } from './metronome-tables';

interface SynthFallback {
  source: OscillatorType;
  frequency: number;
  accentFrequency: number;
  durationMs: number;
}

export const SAMPLE_SYNTH_FALLBACKS: Readonly<Record<string, SynthFallback>> = {
  woodblock: { source: 'square', frequency: 800, accentFrequency: 1050, durationMs: 28 },
  cowbell: { source: 'square', frequency: 562, accentFrequency: 845, durationMs: 180 },
  hihat: { source: 'sawtooth', frequency: 6000, accentFrequency: 8000, durationMs: 18 },
  rimshot: { source: 'sine', frequency: 320, accentFrequency: 480, durationMs: 55 },
  clave: { source: 'triangle', frequency: 1200, accentFrequency: 1600, durationMs: 35 },
};
const OTHER_FALLBACK: SynthFallback = {
  source: 'sine',
  frequency: 880,
  accentFrequency: 1320,
  durationMs: 40,
};

const ACCENT_GAIN = 1;
const NORMAL_GAIN = 0.7;
/** Where the exponential fade of a synthesised tick ends (it cannot reach 0). */
const FADE_FLOOR = 0.001;
const DEFAULT_FREQUENCY = 880;

/** What the metronome panel needs of its sound output. */
export interface MetronomeAudioOutput extends AudioSink {
  /** The context, created on first need and resumed when suspended. */
  ensureContext(): Promise<{ readonly state: string }>;
  loadSamples(base: string): Promise<void>;
  /** Lets the context go, so a panel that leaves keeps no audio engine running; a later need makes a new one. */
  close(): void;
}

export interface WebAudioSinkOptions {
  /** Makes the context; a real-time one by default. Tests and benchmarks hand in an offline one. */
  createContext?: () => BaseAudioContext;
}

const isOffline = (context: BaseAudioContext) => 'startRendering' in context;

export class WebAudioSink implements MetronomeAudioOutput {
  private context: BaseAudioContext | null = null;
  private readonly createContext: () => BaseAudioContext;
  private readonly samples = new Map<string, AudioBuffer>();
  private readonly accentSamples = new Map<string, AudioBuffer>();

  constructor(options: WebAudioSinkOptions = {}) {
    this.createContext = options.createContext ?? (() => new AudioContext());
  }

  async ensureContext(): Promise<BaseAudioContext> {
    this.context ??= this.createContext();
    const context = this.context;
    // An offline context is resumed by its renderer, never before it starts.
    if (context.state === 'suspended' && !isOffline(context)) {
      // Without a user gesture the page may refuse; the clock then stands still and nothing sounds.
      await (context as AudioContext).resume().catch(() => undefined);
    }
    return context;
  }

  close(): void {
    const context = this.context;
    this.context = null;
    if (context && !isOffline(context)) void (context as AudioContext).close().catch(() => undefined);
  }

  async loadSamples(base: string): Promise<void> {
    const context = await this.ensureContext();
    await Promise.all(
      SAMPLED_SOUND_IDS.flatMap((id) => [
        this.loadBuffer(context, `${base}/${id}.wav`).then(
          (buffer) => buffer && this.samples.set(id, buffer),
        ),
        this.loadBuffer(context, `${base}/${id}-accent.wav`).then(
          (buffer) => buffer && this.accentSamples.set(id, buffer),
        ),
      ]),
    );
  }

  /** The decoded file, or null when it is missing or not audio. */
  async loadBuffer(context: BaseAudioContext, url: string): Promise<AudioBuffer | null> {
    try {
      const response = await fetch(url);
      if (!response.ok) return null;
      return await context.decodeAudioData(await response.arrayBuffer());
    } catch {
      return null;
    }
  }

  playTick(tick: MetronomeTick, sound: MetronomeSound | undefined, volume: number): void {
    const context = this.context;
    if (!context || !sound) return;
    if (sound.type === 'sampled') this.playSampled(context, tick, sound, volume);
    else this.playSynthesized(context, tick, sound, volume);
  }

  getCurrentTime(): number {
    return this.context?.currentTime ?? 0;
  }

  getAudioContext(): BaseAudioContext | null {
    return this.context;
  }

  getSynthFallback(sound: MetronomeSound): MetronomeSound {
    return { ...sound, type: 'synthesized', ...(SAMPLE_SYNTH_FALLBACKS[sound.id] ?? OTHER_FALLBACK) };
  }

  private playSynthesized(
    context: BaseAudioContext,
    tick: MetronomeTick,
    sound: MetronomeSound,
    volume: number,
  ): void {
    const at = tick.scheduledTime;
    const end = at + sound.durationMs / 1000;
    const accented = tick.accentLevel === 2;
    const oscillator = context.createOscillator();
    oscillator.type = sound.source as OscillatorType;
    const frequency =
      accented && sound.accentFrequency !== undefined
        ? sound.accentFrequency
        : (sound.frequency ?? DEFAULT_FREQUENCY);
    oscillator.frequency.setValueAtTime(frequency, at);
    const gain = context.createGain();
    gain.gain.setValueAtTime(volume * (accented ? ACCENT_GAIN : NORMAL_GAIN), at);
    gain.gain.exponentialRampToValueAtTime(FADE_FLOOR, end);
    oscillator.connect(gain).connect(context.destination);
    oscillator.start(at);
    oscillator.stop(end + 0.01);
  }

  private playSampled(
    context: BaseAudioContext,
    tick: MetronomeTick,
    sound: MetronomeSound,
    volume: number,
  ): void {
    const accented = tick.accentLevel === 2;
    const buffer = accented
      ? (this.accentSamples.get(sound.id) ?? this.samples.get(sound.id))
      : this.samples.get(sound.id);
    if (!buffer) {
      this.playSynthesized(context, tick, this.getSynthFallback(sound), volume);
      return;
    }
    const source = context.createBufferSource();
    source.buffer = buffer;
    const gain = context.createGain();
    gain.gain.setValueAtTime(volume * (accented ? ACCENT_GAIN : NORMAL_GAIN), tick.scheduledTime);
    source.connect(gain).connect(context.destination);
    source.start(tick.scheduledTime);
  }
}
