// The per-song metronome block that songs and their files carry, its validation, and a new song's first block
// from the metronome preferences.
import { z } from 'zod';

import type { Preferences } from '../prefs/schema';
import { METRONOME_SOUND_IDS, defaultAccentPattern } from './metronome-tables';

export const metronomeSettingsSchema = z.object({
  enabled: z.boolean(),
  bpm: z.number().min(20).max(300),
  timeSignatureBeats: z.number().int().min(1).max(15),
  timeSignatureUnit: z.union([z.literal(1), z.literal(2), z.literal(4), z.literal(8), z.literal(16)]),
  subdivisionMode: z.enum(['quarter', 'eighth', 'sixteenth', 'triplet']),
  soundId: z.enum(METRONOME_SOUND_IDS),
  volume: z.number().min(0).max(1),
  swingPercent: z.number().min(0).max(100),
  accentPattern: z.array(z.union([z.literal(0), z.literal(1), z.literal(2)])),
  audibleDuringRecording: z.boolean(),
  countInBars: z.union([z.literal(0), z.literal(1), z.literal(2)]),
});

export type MetronomeSettings = z.infer<typeof metronomeSettingsSchema>;

/** The block when every field holds; a block that breaks any rule is invalid as a whole. */
export function parseMetronomeSettings(value: unknown): MetronomeSettings | null {
  const parsed = metronomeSettingsSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

export function metronomePrefsToSettings(prefs: Preferences['metronome']): MetronomeSettings {
  return {
    enabled: false,
    bpm: prefs.defaultBpm,
    timeSignatureBeats: prefs.defaultTimeSignatureBeats,
    timeSignatureUnit: prefs.defaultTimeSignatureUnit as MetronomeSettings['timeSignatureUnit'],
    subdivisionMode: prefs.defaultSubdivisionMode,
    soundId: prefs.defaultSound,
    volume: prefs.defaultVolume,
    swingPercent: prefs.defaultSwingPercent,
    accentPattern: defaultAccentPattern({
      beats: prefs.defaultTimeSignatureBeats,
      subdivision: prefs.defaultTimeSignatureUnit,
    }),
    audibleDuringRecording: prefs.audibleDuringRecording,
    countInBars: prefs.defaultCountInBars as MetronomeSettings['countInBars'],
  };
}
