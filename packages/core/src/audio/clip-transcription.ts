// A finished clip transcribed on the device: the page renders it to 16 kHz mono 16-bit WAV, skips near-silence,
// hands the bytes to the host, picks an installed model and cleans the host's text like dictation's.
import { z } from 'zod';

import { DICTATION_INITIAL_PROMPT, WHISPER_MODEL_FILES, finalizeTranscript } from './dictation-text';
import { ClipSaveError, saveClipBytes } from './clip-upload';
import type { HostBridge } from './host-bridge';

export const CLIP_SAMPLE_RATE = 16_000;
/** Below this level a clip holds no speech the recogniser could hear; it would make words up. */
export const CLIP_SILENCE_RMS = 0.01;

export interface WavClip {
  wavBytes: Uint8Array;
  peak: number;
  rms: number;
}

/** 16-bit mono PCM at 16 kHz with its 44-byte header; samples clamped to -1..1 and cut toward zero. */
export function encodeWav16k(samples: Float32Array): Uint8Array {
  const n = samples.length;
  const bytes = new Uint8Array(44 + 2 * n);
  const view = new DataView(bytes.buffer);
  const text = (at: number, value: string) => {
    for (let i = 0; i < value.length; i += 1) view.setUint8(at + i, value.charCodeAt(i));
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + 2 * n, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, CLIP_SAMPLE_RATE, true);
  view.setUint32(28, CLIP_SAMPLE_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i += 1) {
    const x = Math.max(-1, Math.min(1, samples[i] ?? 0));
    view.setInt16(44 + 2 * i, Math.trunc(x < 0 ? x * 32768 : x * 32767), true);
  }
  return bytes;
}

export function levels(samples: Float32Array): { peak: number; rms: number } {
  let peak = 0;
  let sum = 0;
  for (const x of samples) {
    peak = Math.max(peak, Math.abs(x));
    sum += x * x;
  }
  return { peak, rms: samples.length === 0 ? 0 : Math.sqrt(sum / samples.length) };
}

const TAG = '[Transcription] blobToWavBytes:';

/** Any clip the web engine decodes, down-mixed and resampled by Web Audio to 16 kHz mono, as WAV bytes. */
export async function blobToWavBytes(blob: Blob): Promise<WavClip> {
  console.info(TAG, 'blob', blob.size, 'bytes', blob.type);
  const context = new AudioContext();
  let decoded: AudioBuffer;
  try {
    decoded = await context.decodeAudioData(await blob.arrayBuffer());
  } finally {
    void context.close();
  }
  console.info(
    TAG,
    'decoded',
    decoded.duration,
    's at',
    decoded.sampleRate,
    'Hz,',
    decoded.numberOfChannels,
    'channels',
  );
  const frames = Math.ceil(decoded.duration * CLIP_SAMPLE_RATE);
  if (frames === 0) throw new Error('The clip holds no audio.');
  const offline = new OfflineAudioContext(1, frames, CLIP_SAMPLE_RATE);
  const source = offline.createBufferSource();
  source.buffer = decoded;
  source.connect(offline.destination);
  source.start(0);
  const rendered = (await offline.startRendering()).getChannelData(0);
  const { peak, rms } = levels(rendered);
  console.info(TAG, frames, 'frames, peak', peak, 'rms', rms);
  return { wavBytes: encodeWav16k(rendered), peak, rms };
}

export const BATCH_MODEL_ORDER = [
  'ggml-medium.bin',
  'ggml-small.en.bin',
  'ggml-small.bin',
  'ggml-base.en.bin',
  'ggml-base.bin',
  'ggml-tiny.en.bin',
  'ggml-tiny.bin',
] as const;

export type BatchModelPreference = 'auto' | keyof typeof WHISPER_MODEL_FILES;

export const BATCH_MODEL_FILES: Record<Exclude<BatchModelPreference, 'auto'>, readonly string[]> = {
  tiny: [WHISPER_MODEL_FILES.tiny],
  'tiny.en': [WHISPER_MODEL_FILES['tiny.en']],
  base: [WHISPER_MODEL_FILES.base],
  'base.en': [WHISPER_MODEL_FILES['base.en']],
  small: ['ggml-small.en.bin', WHISPER_MODEL_FILES.small],
  medium: [WHISPER_MODEL_FILES.medium],
};

const modelFileEntry = z.object({
  name: z.string(),
  size_bytes: z.number(),
  path: z.string(),
  /** Set when the host found the file's bytes are not the published model's. */
  damaged: z.string().optional(),
});
export type ModelFileEntry = z.infer<typeof modelFileEntry>;

/** The voice-activity model is listed with the speech models but cannot transcribe. */
const isSpeechModel = (entry: ModelFileEntry) => !entry.name.startsWith('ggml-silero-');

export function resolveBatchModel(
  preference: string,
  models: readonly ModelFileEntry[],
): { model: ModelFileEntry | null; usedFallback: boolean } {
  if (models.length === 0) return { model: null, usedFallback: false };
  const byName = new Map(models.map((entry) => [entry.name, entry] as const));
  const firstPresent = (names: readonly string[]) =>
    names.map((name) => byName.get(name)).find((entry) => entry !== undefined) ?? null;
  const preferred =
    preference === 'auto' ? null : BATCH_MODEL_FILES[preference as keyof typeof BATCH_MODEL_FILES];
  if (preferred) {
    const found = firstPresent(preferred);
    if (found) return { model: found, usedFallback: false };
  }
  const fallback = firstPresent(BATCH_MODEL_ORDER) ?? models.find(isSpeechModel) ?? null;
  return { model: fallback, usedFallback: fallback !== null && preference !== 'auto' };
}

export interface ClipTranscriptionPrefs {
  whisperModel: string;
  transcriptionLanguage: string;
  enableVoiceCommands: boolean;
}

const transcriptionResult = z.object({ text: z.string() }).passthrough();

export const NO_SPEECH_MODEL_TEXT =
  'No speech model is installed: download one in Settings → Recording & Audio.';
export const NO_SPEECH_FOUND_TEXT = 'No speech was found in this take.';

/** A clip that could not be transcribed for a reason the user can mend; the recorders show its message. */
export class TranscriptionNote extends Error {}

/**
 * The clip's text cleaned for the lyrics, "" when it held no speech (the host is not called for a near-silent
 * clip), null on any failure or without an installed model. Never rejects.
 */
export async function transcribeAudioLocal(
  bridge: HostBridge,
  blob: Blob,
  prefs: ClipTranscriptionPrefs,
  convert: (blob: Blob) => Promise<WavClip> = blobToWavBytes,
): Promise<string | null> {
  const answer = await transcribeClip(bridge, blob, prefs, convert);
  return answer === NO_MODEL || answer instanceof TranscriptionNote ? null : answer;
}

const NO_MODEL = Symbol('no speech model');

/**
 * As `transcribeAudioLocal`, but without an installed model, or when the host cannot store the clip, it rejects
 * with a `TranscriptionNote` that says so.
 */
export async function transcribeClipOrExplain(
  bridge: HostBridge,
  blob: Blob,
  prefs: ClipTranscriptionPrefs,
  convert: (blob: Blob) => Promise<WavClip> = blobToWavBytes,
): Promise<string | null> {
  const answer = await transcribeClip(bridge, blob, prefs, convert);
  if (answer === NO_MODEL) throw new TranscriptionNote(NO_SPEECH_MODEL_TEXT);
  if (answer instanceof TranscriptionNote) throw answer;
  return answer;
}

async function transcribeClip(
  bridge: HostBridge,
  blob: Blob,
  prefs: ClipTranscriptionPrefs,
  convert: (blob: Blob) => Promise<WavClip>,
): Promise<string | null | typeof NO_MODEL | TranscriptionNote> {
  try {
    const { wavBytes, rms } = await convert(blob);
    if (rms < CLIP_SILENCE_RMS) {
      console.warn(
        `[Transcription] microphone audio is near-silent (rms ${rms.toFixed(4)}); skipping recognition`,
      );
      return '';
    }
    const path = await saveClipBytes(bridge, wavBytes);
    const models = z
      .array(modelFileEntry)
      .parse(await bridge.invoke('get_available_models'))
      .filter((entry) => entry.damaged === undefined);
    const { model, usedFallback } = resolveBatchModel(prefs.whisperModel, models);
    if (!model) {
      console.warn(
        '[Transcription] handleTranscribeAudioLocal: no models downloaded — download a model in Settings > Recording',
      );
      return NO_MODEL;
    }
    if (usedFallback) {
      console.warn(
        `[Transcription] preferred model "${prefs.whisperModel}" is not downloaded; using ${model.name}`,
      );
    }
    console.info(`[Transcription] using ${model.name} (${Math.round(model.size_bytes / 1_000_000)} MB)`);
    const result = transcriptionResult.parse(
      await bridge.invoke('transcribe_audio_local', {
        audioPath: path,
        modelName: model.name,
        language: prefs.transcriptionLanguage === 'auto' ? null : prefs.transcriptionLanguage,
        initialPrompt: DICTATION_INITIAL_PROMPT,
      }),
    );
    console.info(`[Transcription] result (${result.text.length} chars):`, result.text);
    if (result.text === '') console.info('[Transcription] returning ""');
    return finalizeTranscript(result.text, { enableVoiceCommands: prefs.enableVoiceCommands }).text;
  } catch (error) {
    console.error('[App] Local transcription failed:', error);
    if (error instanceof ClipSaveError) return new TranscriptionNote(error.message);
    return null;
  }
}
