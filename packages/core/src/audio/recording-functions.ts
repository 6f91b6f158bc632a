// What both recorders share and what can be decided without a microphone: constraints and encoder options from
// the preferences, labels, silence trimming, WAV encoding and the media type a take is recorded in.
import type { SectionValues } from '../prefs';

export type RecordingPrefs = SectionValues<'recording'>;

export const RECORDING_BITRATES: Readonly<Record<string, number>> = {
  low: 48000,
  medium: 96000,
  high: 128000,
  lossless: 256000,
};

export function recordingPrefsToConstraints(prefs: RecordingPrefs): MediaTrackConstraints {
  return {
    channelCount: prefs.channels === 'stereo' ? 2 : 1,
    echoCancellation: prefs.echoCancellation,
    noiseSuppression: prefs.noiseSuppression,
    autoGainControl: prefs.autoGainControl,
    sampleRate: prefs.sampleRate,
    ...(prefs.inputDeviceId !== '' ? { deviceId: { exact: prefs.inputDeviceId } } : {}),
  };
}

export function recordingPrefsToRecorderOptions(
  prefs: Pick<RecordingPrefs, 'quality'>,
): MediaRecorderOptions {
  return {
    audioBitsPerSecond: Object.hasOwn(RECORDING_BITRATES, prefs.quality)
      ? RECORDING_BITRATES[prefs.quality]
      : RECORDING_BITRATES.high,
  };
}

// The browser engines differ: one records WebM, WebKit records MP4. The first the recorder takes wins.
export const RECORDING_MIME_TYPES = [
  'audio/webm;codecs=opus',
  'audio/webm',
  'audio/mp4',
  'audio/ogg;codecs=opus',
];

/** The media type to ask the recorder for; undefined lets it choose its own. */
export function chooseRecordingMimeType(isTypeSupported: (type: string) => boolean): string | undefined {
  return RECORDING_MIME_TYPES.find((type) => {
    try {
      return isTypeSupported(type);
    } catch {
      return false;
    }
  });
}

const two = (value: number) => String(value).padStart(2, '0');

export function resolveAutoLabel(format: string, values: { song: string; count: number; now: Date }): string {
  const { now } = values;
  const replacements: Record<string, string> = {
    '{song}': values.song,
    '{date}': `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`,
    '{time}': `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`,
    '{count}': String(values.count),
  };
  // One pass, so that a song title holding "{date}" stays as it is.
  return format.replace(/\{(?:song|date|time|count)\}/g, (token) => replacements[token]!);
}

/**
 * The label, numbered on when the song already has a take of that name: a format without {time} or {count}
 * gives every take of one day the same name, and a list of equal names cannot be told apart.
 */
export function distinctLabel(label: string, taken: readonly string[]): string {
  const names = new Set(taken);
  if (!names.has(label)) return label;
  let n = 2;
  while (names.has(`${label} (${n})`)) n += 1;
  return `${label} (${n})`;
}

/** The label of a take recorded without the automatic label. */
export const plainLabel = (now: Date) => `Recording ${now.toLocaleTimeString()}`;

/** An imported file's label: its name without the last extension. */
export function fileLabel(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** Whole minutes and seconds, each two digits. */
export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`;
}

export interface TrimResult {
  samples: Float32Array;
  trimmedStartMs: number;
  trimmedEndMs: number;
}

const TRIM_MARGIN_S = 0.1;
const TRIM_MIN_CUT_S = 0.25;

export function trimSilence(samples: Float32Array, sampleRate: number, thresholdDb: number): TrimResult {
  const threshold = 10 ** (thresholdDb / 20);
  const unchanged = { samples, trimmedStartMs: 0, trimmedEndMs: 0 };
  let first = -1;
  let last = -1;
  for (let i = 0; i < samples.length; i += 1) {
    if (Math.abs(samples[i]!) >= threshold) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return unchanged;
  const n = samples.length;
  const margin = Math.round(TRIM_MARGIN_S * sampleRate);
  const from = Math.max(0, first - margin);
  const to = Math.min(n, last + 1 + margin);
  if (from + (n - to) < Math.round(TRIM_MIN_CUT_S * sampleRate)) return unchanged;
  return {
    samples: samples.slice(from, to),
    trimmedStartMs: Math.round((from / sampleRate) * 1000),
    trimmedEndMs: Math.round(((n - to) / sampleRate) * 1000),
  };
}

/**
 * The one channel silence trimming reads, or null for a stereo take. Under the mono preference a browser may
 * still deliver two channels (chromium's microphone does, whatever `channelCount` asks): they are mixed down,
 * as the take was meant to be mono.
 */
export function trimmableChannel(
  channels: readonly Float32Array[],
  channelsPref: RecordingPrefs['channels'],
): Float32Array | null {
  if (channels.length === 1) return channels[0]!;
  if (channels.length === 0 || channelsPref === 'stereo') return null;
  const mixed = new Float32Array(channels[0]!.length);
  for (const channel of channels) {
    for (let i = 0; i < mixed.length; i += 1) mixed[i]! += channel[i]! / channels.length;
  }
  return mixed;
}

/** Mono 16-bit PCM WAV. */
export function pcmToWavBytes(samples: Float32Array, sampleRate: number): Uint8Array {
  const n = samples.length;
  const bytes = new Uint8Array(44 + 2 * n);
  const view = new DataView(bytes.buffer);
  const text = (offset: number, value: string) => {
    for (let i = 0; i < value.length; i += 1) bytes[offset + i] = value.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + 2 * n, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i += 1) {
    const x = Math.min(1, Math.max(-1, samples[i]!));
    view.setInt16(44 + 2 * i, Math.round(x * 32767), true);
  }
  return bytes;
}
