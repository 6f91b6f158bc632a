// The live-transcription configuration the page sends with whisper_initialize, and the choice of model size.
import { z } from 'zod';

import { DICTATION_INITIAL_PROMPT, WHISPER_MODEL_FILES } from './dictation-text';
import type { HostBridge } from './host-bridge';

export const REALTIME_MODELS = ['tiny.en', 'base.en'] as const;
export type RealtimeModel = (typeof REALTIME_MODELS)[number];

export type VadEngine = 'energy' | 'silero';

export interface SileroTuning {
  enterThreshold?: number;
  exitThreshold?: number;
  minSpeechMs?: number;
  minSilenceMs?: number;
  preRollMs?: number;
  postRollMs?: number;
  maxSpeechMs?: number;
  partialMs?: number | null;
}

export interface WhisperConfigDto {
  modelSize: RealtimeModel;
  language: string;
  vadEnabled: true;
  chunkMs: number;
  rollingBufferMs: number;
  partialEmitIntervalMs: number;
  silenceThresholdMs: number;
  threads: number;
  maxTokens: number;
  initialPrompt: string;
  vadEngine: VadEngine;
  silero?: SileroTuning;
  debugOverlay?: true;
}

export interface DictationConfigOptions {
  language?: string;
  vadEngine?: VadEngine;
  /** Stored preferences are not checked field by field, so anything may arrive here. */
  silero?: unknown;
  debugOverlay?: boolean;
}

const ENERGY_PARTIAL_MS = 1500;
const ENERGY_SILENCE_MS = 1800;
const SILERO_PARTIAL_MS = 800;
const SILERO_SILENCE_MS = 700;
const U32_MAX = 4_294_967_295;

const SILERO_MS_KEYS = [
  'minSpeechMs',
  'minSilenceMs',
  'preRollMs',
  'postRollMs',
  'maxSpeechMs',
  'partialMs',
] as const;
const SILERO_THRESHOLD_KEYS = ['enterThreshold', 'exitThreshold'] as const;

/** A millisecond value as the host reads it (a whole number in 0..2^32-1), or undefined when it is no number. */
export function toU32(value: unknown): number | undefined {
  if (typeof value !== 'number' || !Number.isFinite(value)) return undefined;
  return Math.min(Math.max(Math.round(value), 0), U32_MAX);
}

// The host refuses the whole configuration over one field it cannot read, so only readable fields are sent.
function sanitiseSilero(raw: unknown): SileroTuning | undefined {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return undefined;
  const source = raw as Record<string, unknown>;
  const tuning: SileroTuning = {};
  for (const key of SILERO_THRESHOLD_KEYS) {
    const value = source[key];
    if (typeof value === 'number' && Number.isFinite(value)) tuning[key] = value;
  }
  for (const key of SILERO_MS_KEYS) {
    const value = toU32(source[key]);
    if (value !== undefined) tuning[key] = value;
  }
  return tuning;
}

export function buildWhisperConfig(
  modelSize: RealtimeModel,
  options: DictationConfigOptions,
): WhisperConfigDto {
  const vadEngine: VadEngine = options.vadEngine === 'silero' ? 'silero' : 'energy';
  const silero = vadEngine === 'silero' ? sanitiseSilero(options.silero) : undefined;
  const language = !options.language || options.language === 'auto' ? 'en' : options.language;
  const config: WhisperConfigDto = {
    modelSize,
    language,
    vadEnabled: true,
    chunkMs: 30,
    rollingBufferMs: 30000,
    partialEmitIntervalMs:
      vadEngine === 'silero' ? (silero?.partialMs ?? SILERO_PARTIAL_MS) : ENERGY_PARTIAL_MS,
    silenceThresholdMs:
      vadEngine === 'silero' ? (silero?.minSilenceMs ?? SILERO_SILENCE_MS) : ENERGY_SILENCE_MS,
    threads: 4,
    maxTokens: 0,
    initialPrompt: DICTATION_INITIAL_PROMPT,
    vadEngine,
  };
  if (silero !== undefined) config.silero = silero;
  if (options.debugOverlay === true && vadEngine === 'silero') config.debugOverlay = true;
  return config;
}

// One unreadable entry does not hide the others.
const ModelListSchema = z.array(z.unknown());
const ModelEntrySchema = z.object({ name: z.string(), damaged: z.string().optional() }).passthrough();

/** The model size for live dictation; never fails: every failure gives "tiny.en". */
export async function resolveRealtimeModel(
  bridge: HostBridge,
  preferred: string | undefined,
): Promise<RealtimeModel> {
  if (preferred !== 'base.en') return 'tiny.en';
  try {
    const parsed = ModelListSchema.safeParse(await bridge.invoke('get_available_models'));
    if (
      parsed.success &&
      parsed.data.some((m) => {
        const entry = ModelEntrySchema.safeParse(m).data;
        // A damaged file would not load.
        return entry?.name === WHISPER_MODEL_FILES['base.en'] && entry.damaged === undefined;
      })
    )
      return 'base.en';
  } catch {
    // An unreadable model list leaves the smallest model.
  }
  return 'tiny.en';
}
