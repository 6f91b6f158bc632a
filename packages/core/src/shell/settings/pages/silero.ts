// The Silero detector's tuning as the Recording & Audio page edits it: a stored object may lack fields (an older
// or imported document), and the exit threshold is kept below the enter threshold.
import { DEFAULT_PREFERENCES, type SileroTuning } from '../../../prefs';

export const DEFAULT_SILERO: Readonly<SileroTuning> = DEFAULT_PREFERENCES.recording.silero as SileroTuning;

export const SILERO_KEYS = [
  'enterThreshold',
  'exitThreshold',
  'minSpeechMs',
  'minSilenceMs',
  'preRollMs',
  'postRollMs',
  'maxSpeechMs',
  'partialMs',
] as const satisfies readonly (keyof SileroTuning)[];

export type SileroKey = (typeof SILERO_KEYS)[number];

/** How far the exit threshold stays below the enter threshold: one step of either slider. */
export const THRESHOLD_GAP = 0.05;

const fieldOf = (stored: unknown, key: SileroKey): unknown =>
  typeof stored === 'object' && stored !== null ? (stored as Record<string, unknown>)[key] : undefined;

/** Every field: the stored number where there is one, else the default. */
export function completeSilero(stored: unknown): SileroTuning {
  const complete = { ...DEFAULT_SILERO };
  for (const key of SILERO_KEYS) {
    const value = fieldOf(stored, key);
    if (typeof value === 'number' && Number.isFinite(value)) complete[key] = value;
  }
  return complete;
}

/** Whether any field differs from the default; a missing field does. */
export function isSileroCustomised(stored: unknown): boolean {
  return SILERO_KEYS.some((key) => fieldOf(stored, key) !== DEFAULT_SILERO[key]);
}

const hundredths = (value: number) => Math.round(value * 100) / 100;

/**
 * The complete object with one field changed. The detector is unstable when it may leave speech at a higher
 * probability than it enters it, so the exit threshold is held at most one gap below the enter threshold:
 * lowering enter lowers exit with it, and exit cannot be raised past it.
 */
export function withSileroChange(stored: unknown, key: SileroKey, value: number): SileroTuning {
  const next = { ...completeSilero(stored), [key]: value };
  const ceiling = hundredths(next.enterThreshold - THRESHOLD_GAP);
  if (next.exitThreshold > ceiling) next.exitThreshold = ceiling;
  return next;
}
