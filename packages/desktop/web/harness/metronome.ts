// The real metronome engine and Web Audio sink rendered into an offline context and measured: one tick at a time
// for the sound tests, and whole runs for the timing benchmark. Runs in the page.
import {
  MetronomeEngine,
  type MetronomeConfig,
  type MetronomeTick,
} from '@versari/core/audio/metronome-engine.ts';
import { findSound } from '@versari/core/audio/metronome-tables.ts';
import { WebAudioSink } from '@versari/core/audio/web-audio-sink.ts';

const RATE = 48_000;
/** Above this a sample is sound; an onset is the first such sample after silence. */
const ONSET_LEVEL = 0.01;
/** Silence before an onset: at least this long below the level. */
const SILENCE_SAMPLES = 96;

interface Recorded {
  oscillatorTypes: string[];
  frequencies: number[];
  gains: number[];
  bufferSeconds: number[];
}

/** The context, with every node the sink asks for noted down as it is made (the nodes stay the real ones). */
function recordingContext(length: number): { context: OfflineAudioContext; recorded: Recorded } {
  const context = new OfflineAudioContext(1, length, RATE);
  const recorded: Recorded = { oscillatorTypes: [], frequencies: [], gains: [], bufferSeconds: [] };
  const createOscillator = context.createOscillator.bind(context);
  context.createOscillator = () => {
    const node = createOscillator();
    const setFrequency = node.frequency.setValueAtTime.bind(node.frequency);
    node.frequency.setValueAtTime = (value, time) => {
      recorded.frequencies.push(value);
      return setFrequency(value, time);
    };
    const start = node.start.bind(node);
    node.start = (when?: number) => {
      recorded.oscillatorTypes.push(node.type);
      start(when);
    };
    return node;
  };
  const createGain = context.createGain.bind(context);
  context.createGain = () => {
    const node = createGain();
    const setGain = node.gain.setValueAtTime.bind(node.gain);
    node.gain.setValueAtTime = (value, time) => {
      recorded.gains.push(value);
      return setGain(value, time);
    };
    return node;
  };
  const createBufferSource = context.createBufferSource.bind(context);
  context.createBufferSource = () => {
    const node = createBufferSource();
    const start = node.start.bind(node);
    node.start = (when?: number, offset?: number, duration?: number) => {
      recorded.bufferSeconds.push(node.buffer?.duration ?? 0);
      start(when, offset, duration);
    };
    return node;
  };
  return { context, recorded };
}

function onsets(samples: Float32Array): number[] {
  const found: number[] = [];
  let quiet = SILENCE_SAMPLES;
  for (let i = 0; i < samples.length; i += 1) {
    if (Math.abs(samples[i]!) > ONSET_LEVEL) {
      if (quiet >= SILENCE_SAMPLES) found.push(i);
      quiet = 0;
    } else {
      quiet += 1;
    }
  }
  return found;
}

export interface TickProbe {
  soundId: string;
  accentLevel: 0 | 1 | 2;
  volume: number;
  /** Load the samples from this folder first (none: every sampled sound plays its stand-in). */
  samplesBase?: string;
}

export interface TickReport {
  recorded: Recorded;
  /** Samples from the tick's time to its onset. */
  onsetDelay: number | null;
  /** From the zero crossings over the sounding part. */
  frequencyHz: number;
  /** Onset to the last sample above 0.002, in ms. */
  audibleMs: number;
  peak: number;
  /** The loudest sample after the oscillator must have stopped. */
  peakAfterStop: number;
  /** What the sample file decodes to at this rate, loudest sample; 0 without one. */
  bufferPeak: number;
}

const TICK_AT = 0.1;

/** One tick of the sink, rendered. */
export async function probeTick(probe: TickProbe): Promise<TickReport> {
  const { context, recorded } = recordingContext(RATE);
  const sink = new WebAudioSink({ createContext: () => context });
  if (probe.samplesBase) await sink.loadSamples(probe.samplesBase);
  else await sink.ensureContext();
  const sound = findSound(probe.soundId);
  const tick: MetronomeTick = {
    beatIndex: 0,
    subdivisionIndex: 0,
    absoluteBeat: 0,
    accentLevel: probe.accentLevel,
    isDownbeat: true,
    scheduledTime: TICK_AT,
    isCountIn: false,
    countInBar: 0,
  };
  sink.playTick(tick, sound, probe.volume);
  const rendered = (await context.startRendering()).getChannelData(0);
  const start = Math.round(TICK_AT * RATE);
  const first = onsets(rendered)[0] ?? null;
  let last = start;
  let peak = 0;
  for (let i = start; i < rendered.length; i += 1) {
    const level = Math.abs(rendered[i]!);
    if (level > 0.002) last = i;
    peak = Math.max(peak, level);
  }
  // Whole periods between the first and the last zero crossing of the sounding part.
  const crossingsAt: number[] = [];
  const sounding = Math.max(start + 1, start + Math.floor((last - start) * 0.9));
  for (let i = start + 1; i < sounding; i += 1) {
    const a = rendered[i - 1]!;
    const b = rendered[i]!;
    if (a < 0 !== b < 0) crossingsAt.push(i - 1 + a / (a - b));
  }
  const span = (crossingsAt.at(-1)! - crossingsAt[0]!) / RATE;
  const frequencyHz = crossingsAt.length > 2 ? (crossingsAt.length - 1) / 2 / span : 0;
  const stopAt = Math.round((TICK_AT + (sound?.durationMs ?? 0) / 1000 + 0.011) * RATE);
  let peakAfterStop = 0;
  for (let i = stopAt; i < rendered.length; i += 1)
    peakAfterStop = Math.max(peakAfterStop, Math.abs(rendered[i]!));
  let bufferPeak = 0;
  if (probe.samplesBase && sound?.type === 'sampled') {
    const file = probe.accentLevel === 2 ? `${sound.id}-accent.wav` : `${sound.id}.wav`;
    const buffer = await sink.loadBuffer(context, `${probe.samplesBase}/${file}`);
    buffer?.getChannelData(0).forEach((v) => (bufferPeak = Math.max(bufferPeak, Math.abs(v))));
  }
  return {
    recorded,
    onsetDelay: first === null ? null : first - start,
    frequencyHz,
    audibleMs: ((last - start) / RATE) * 1000,
    peak,
    peakAfterStop,
    bufferPeak,
  };
}

export interface TimingCase {
  name: string;
  config: Partial<MetronomeConfig>;
  seconds: number;
  /** Each timer fires up to this much later than asked, at random (a busy page). */
  maxLateMs?: number;
  samplesBase?: string;
  seed?: number;
}

export interface TimingReport {
  ticks: number;
  onsets: number;
  /** Ticks placed after their own time had passed. */
  lateTicks: number;
  /** Every tick against its nearest onset. */
  maxErrorMs: number;
  /** Over the ticks matched within 1 ms. */
  meanErrorMs: number;
  /** Ticks with no onset within 1 ms, and onsets with no tick. */
  missing: number;
  extra: number;
  /** The last onset against start + n × spacing, computed once, not summed. */
  driftMs: number;
  renderMs: number;
}

/** Frames per render quantum: an offline context suspends only at these boundaries. */
const QUANTUM = 128;

function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** When the nth tick should sound by the tempo alone. */
function arithmeticTime(engine: MetronomeEngine, n: number, first: number): number {
  const config = engine.getConfig();
  const perBeat = engine.getSubdivisionsPerBeat();
  const beat = engine.getSecondsPerBeat();
  if (config.subdivisionMode === 'eighth' && config.swingPercent > 0) {
    return first + Math.floor(n / 2) * beat + (n % 2) * engine.getSubdivisionDuration(0);
  }
  return first + (n * beat) / perBeat;
}

/** A whole run of the real engine into an offline context, the engine's timer stepped by the render. */
export async function runTiming(run: TimingCase): Promise<TimingReport> {
  const length = Math.ceil((run.seconds + 0.5) * RATE);
  const context = new OfflineAudioContext(1, length, RATE);
  const sink = new WebAudioSink({ createContext: () => context });
  if (run.samplesBase) await sink.loadSamples(run.samplesBase);
  else await sink.ensureContext();
  const random = seeded(run.seed ?? 1);
  const maxLate = (run.maxLateMs ?? 0) / 1000;
  const timers = new Map<number, { due: number; callback: () => void }>();
  let nextId = 1;
  const engine = new MetronomeEngine(
    { countInBars: 0, ...run.config },
    {
      setTimeout: (callback, ms) => {
        const id = nextId++;
        timers.set(id, { due: context.currentTime + ms / 1000 + random() * maxLate, callback });
        return id;
      },
      clearTimeout: (id) => void timers.delete(id as number),
    },
  );
  const scheduled: number[] = [];
  let lateTicks = 0;
  engine.setAudioSink({
    getCurrentTime: () => sink.getCurrentTime(),
    playTick: (tick, sound, volume) => {
      scheduled.push(tick.scheduledTime);
      if (tick.scheduledTime < context.currentTime) lateTicks += 1;
      sink.playTick(tick, sound, volume);
    },
  });
  const end = run.seconds;
  const runDue = () => {
    for (;;) {
      const now = context.currentTime;
      const due = [...timers.entries()]
        .filter(([, t]) => t.due <= now)
        .sort((a, b) => a[1].due - b[1].due)[0];
      if (!due) return;
      timers.delete(due[0]);
      due[1].callback();
    }
  };
  // The render stops where the next timer is due (at the next render quantum, never before it), so a timer
  // fires exactly as late as it was made to.
  const nextStop = () => {
    const soonest = Math.min(end, ...[...timers.values()].map((t) => t.due));
    const frame = Math.max(
      Math.ceil((soonest * RATE) / QUANTUM),
      Math.floor((context.currentTime * RATE) / QUANTUM) + 1,
    );
    return (frame * QUANTUM) / RATE;
  };
  const onSuspend = () => {
    if (context.currentTime >= end) {
      engine.stop();
    } else {
      runDue();
      void context.suspend(nextStop()).then(onSuspend);
    }
    void context.resume();
  };
  engine.start();
  void context.suspend(nextStop()).then(onSuspend);
  const began = performance.now();
  const rendered = (await context.startRendering()).getChannelData(0);
  const renderMs = performance.now() - began;

  const found = onsets(rendered);
  const first = scheduled[0] ?? 0;
  let missing = 0;
  let maxError = 0;
  let sumError = 0;
  const used = new Set<number>();
  let cursor = 0;
  for (const time of scheduled) {
    const expected = time * RATE;
    while (
      cursor + 1 < found.length &&
      Math.abs(found[cursor + 1]! - expected) <= Math.abs(found[cursor]! - expected)
    )
      cursor += 1;
    const onset = found[cursor];
    const errorMs = onset === undefined ? Infinity : (Math.abs(onset - expected) / RATE) * 1000;
    // The worst of every tick against its nearest onset: a late tick shows how late it sounded.
    if (onset !== undefined) maxError = Math.max(maxError, errorMs);
    if (errorMs > 1 || used.has(cursor)) {
      missing += 1;
      continue;
    }
    used.add(cursor);
    sumError += errorMs;
  }
  const lastOnset = found.at(-1) ?? 0;
  const driftMs = (lastOnset / RATE - arithmeticTime(engine, scheduled.length - 1, first)) * 1000;
  return {
    ticks: scheduled.length,
    onsets: found.length,
    lateTicks,
    maxErrorMs: maxError,
    meanErrorMs: used.size > 0 ? sumError / used.size : 0,
    missing,
    extra: found.length - used.size,
    driftMs,
    renderMs,
  };
}
