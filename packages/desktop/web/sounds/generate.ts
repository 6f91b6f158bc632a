// The metronome's sampled sounds, made here rather than downloaded: damped sines and shaped noise bursts, from a
// seeded generator so that every run writes the same bytes. `tsx sounds/generate.ts` rewrites public/sounds/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const SAMPLE_RATE = 44_100;
export const soundsDir = fileURLToPath(new URL('../public/sounds', import.meta.url));

/** A file's samples in -1..1 at the sample rate. */
type Voice = (length: number, random: () => number) => Float64Array;

/** mulberry32: small, fast and the same everywhere. */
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

interface Tone {
  hz: number;
  amp: number;
  /** Decay time constant, in ms. */
  tauMs: number;
}

/** Cosine partials: each starts at its peak, so the sound is there from its first sample. */
function partials(list: Tone[]): Voice {
  return (length) => {
    const out = new Float64Array(length);
    for (let n = 0; n < length; n += 1) {
      const t = n / SAMPLE_RATE;
      for (const p of list)
        out[n]! += p.amp * Math.exp((-t * 1000) / p.tauMs) * Math.cos(2 * Math.PI * p.hz * t);
    }
    return out;
  };
}

/** White noise through a first-order high-pass, decaying. */
function noise(amp: number, tauMs: number, highPass: number): Voice {
  return (length, random) => {
    const out = new Float64Array(length);
    let previousIn = 0;
    let previousOut = 0;
    for (let n = 0; n < length; n += 1) {
      const x = random() * 2 - 1;
      previousOut = highPass * (previousOut + x - previousIn);
      previousIn = x;
      out[n] = amp * Math.exp((-n / SAMPLE_RATE) * (1000 / tauMs)) * previousOut;
    }
    return out;
  };
}

function mix(...voices: Voice[]): Voice {
  return (length, random) => {
    const out = new Float64Array(length);
    for (const voice of voices) voice(length, random).forEach((v, n) => (out[n]! += v));
    return out;
  };
}

interface SoundSpec {
  file: string;
  durationMs: number;
  seed: number;
  peak: number;
  voice: Voice;
}

export const SOUND_SPECS: readonly SoundSpec[] = [
  {
    file: 'woodblock.wav',
    durationMs: 80,
    seed: 11,
    peak: 0.7,
    voice: partials([
      { hz: 880, amp: 1, tauMs: 14 },
      { hz: 1860, amp: 0.35, tauMs: 6 },
    ]),
  },
  {
    file: 'woodblock-accent.wav',
    durationMs: 80,
    seed: 12,
    peak: 0.9,
    voice: partials([
      { hz: 1040, amp: 1, tauMs: 15 },
      { hz: 2210, amp: 0.4, tauMs: 6 },
    ]),
  },
  {
    file: 'cowbell.wav',
    durationMs: 280,
    seed: 21,
    peak: 0.7,
    voice: partials([
      { hz: 562, amp: 1, tauMs: 70 },
      { hz: 845, amp: 0.8, tauMs: 55 },
      { hz: 1690, amp: 0.2, tauMs: 20 },
    ]),
  },
  {
    file: 'cowbell-accent.wav',
    durationMs: 280,
    seed: 22,
    peak: 0.9,
    voice: partials([
      { hz: 587, amp: 1, tauMs: 80 },
      { hz: 880, amp: 0.85, tauMs: 60 },
      { hz: 1760, amp: 0.3, tauMs: 22 },
    ]),
  },
  { file: 'hihat.wav', durationMs: 50, seed: 31, peak: 0.6, voice: noise(1, 9, 0.6) },
  { file: 'hihat-accent.wav', durationMs: 140, seed: 32, peak: 0.8, voice: noise(1, 35, 0.6) },
  {
    file: 'rimshot.wav',
    durationMs: 100,
    seed: 41,
    peak: 0.7,
    voice: mix(
      noise(0.9, 4, 0.8),
      partials([
        { hz: 455, amp: 0.8, tauMs: 22 },
        { hz: 1720, amp: 0.4, tauMs: 10 },
      ]),
    ),
  },
  {
    file: 'rimshot-accent.wav',
    durationMs: 100,
    seed: 42,
    peak: 0.9,
    voice: mix(
      noise(1, 5, 0.8),
      partials([
        { hz: 480, amp: 0.8, tauMs: 25 },
        { hz: 1800, amp: 0.45, tauMs: 11 },
      ]),
    ),
  },
  {
    file: 'clave.wav',
    durationMs: 60,
    seed: 51,
    peak: 0.7,
    voice: partials([{ hz: 2480, amp: 1, tauMs: 11 }]),
  },
  {
    file: 'clave-accent.wav',
    durationMs: 60,
    seed: 52,
    peak: 0.9,
    voice: partials([
      { hz: 2640, amp: 1, tauMs: 12 },
      { hz: 5280, amp: 0.1, tauMs: 4 },
    ]),
  },
];

/** The last 5 ms fade to nothing, so a file never ends on a step. */
const FADE_MS = 5;

export function renderSound(spec: SoundSpec): Int16Array {
  const length = Math.round((spec.durationMs * SAMPLE_RATE) / 1000);
  const samples = spec.voice(length, seeded(spec.seed));
  const loudest = samples.reduce((max, v) => Math.max(max, Math.abs(v)), 0) || 1;
  const fade = Math.round((FADE_MS * SAMPLE_RATE) / 1000);
  const out = new Int16Array(length);
  for (let n = 0; n < length; n += 1) {
    const tail = Math.min(1, (length - 1 - n) / fade);
    const value = (samples[n]! / loudest) * spec.peak * tail;
    out[n] = Math.round(Math.max(-1, Math.min(1, value)) * 32767);
  }
  return out;
}

/** 16-bit PCM, mono, with the plain 44-byte header. */
export function encodeWav(samples: Int16Array): Uint8Array {
  const bytes = new Uint8Array(44 + samples.length * 2);
  const view = new DataView(bytes.buffer);
  const text = (at: number, value: string) =>
    [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples.length * 2, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, SAMPLE_RATE, true);
  view.setUint32(28, SAMPLE_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, samples.length * 2, true);
  samples.forEach((sample, i) => view.setInt16(44 + i * 2, sample, true));
  return bytes;
}

export function generateSounds(): { file: string; bytes: Uint8Array }[] {
  return SOUND_SPECS.map((spec) => ({ file: spec.file, bytes: encodeWav(renderSound(spec)) }));
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  mkdirSync(soundsDir, { recursive: true });
  for (const { file, bytes } of generateSounds()) writeFileSync(join(soundsDir, file), bytes);
  console.log(`Wrote ${SOUND_SPECS.length} sounds to ${soundsDir}`);
}
