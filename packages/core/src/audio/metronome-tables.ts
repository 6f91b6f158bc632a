// The metronome's vocabulary: its sounds, the time signatures it offers, the tempo names and the accent rule.

/** 0 = silent beat, 1 = normal, 2 = accented. */
export type AccentLevel = 0 | 1 | 2;

export const METRONOME_SOUND_IDS = [
  'click',
  'beep',
  'digital',
  'woodblock',
  'cowbell',
  'hihat',
  'rimshot',
  'clave',
] as const;
export type MetronomeSoundId = (typeof METRONOME_SOUND_IDS)[number];

export interface MetronomeSound {
  id: string;
  label: string;
  type: 'synthesized' | 'sampled';
  /** The oscillator type, or the sample file's name. */
  source: string;
  frequency?: number;
  accentFrequency?: number;
  durationMs: number;
}

/** In the order the panel lists them. */
export const METRONOME_SOUNDS: readonly MetronomeSound[] = [
  {
    id: 'click',
    label: 'Click',
    type: 'synthesized',
    source: 'square',
    frequency: 1000,
    accentFrequency: 1500,
    durationMs: 15,
  },
  {
    id: 'beep',
    label: 'Beep',
    type: 'synthesized',
    source: 'sine',
    frequency: 880,
    accentFrequency: 1320,
    durationMs: 40,
  },
  {
    id: 'digital',
    label: 'Digital',
    type: 'synthesized',
    source: 'square',
    frequency: 660,
    accentFrequency: 990,
    durationMs: 25,
  },
  { id: 'woodblock', label: 'Woodblock', type: 'sampled', source: 'woodblock.wav', durationMs: 80 },
  { id: 'cowbell', label: 'Cowbell', type: 'sampled', source: 'cowbell.wav', durationMs: 100 },
  { id: 'hihat', label: 'Hi-Hat', type: 'sampled', source: 'hihat.wav', durationMs: 60 },
  { id: 'rimshot', label: 'Rim Shot', type: 'sampled', source: 'rimshot.wav', durationMs: 50 },
  { id: 'clave', label: 'Clave', type: 'sampled', source: 'clave.wav', durationMs: 40 },
];

export const SAMPLED_SOUND_IDS = ['woodblock', 'cowbell', 'hihat', 'rimshot', 'clave'] as const;

export function findSound(id: string): MetronomeSound | undefined {
  return METRONOME_SOUNDS.find((sound) => sound.id === id);
}

export interface TimeSignature {
  beats: number;
  /** The note value of one beat: 2 half, 4 quarter, 8 eighth. */
  subdivision: number;
}

export const TIME_SIGNATURES: readonly ({ key: string } & TimeSignature)[] = [
  { key: '4/4', beats: 4, subdivision: 4 },
  { key: '3/4', beats: 3, subdivision: 4 },
  { key: '2/4', beats: 2, subdivision: 4 },
  { key: '2/2', beats: 2, subdivision: 2 },
  { key: '6/8', beats: 6, subdivision: 8 },
  { key: '5/4', beats: 5, subdivision: 4 },
  { key: '7/8', beats: 7, subdivision: 8 },
  { key: '5/8', beats: 5, subdivision: 8 },
  { key: '9/8', beats: 9, subdivision: 8 },
  { key: '11/8', beats: 11, subdivision: 8 },
  { key: '12/8', beats: 12, subdivision: 8 },
];

/** The downbeat accented; in compound eighth meters (6/8, 9/8, 12/8) every group of three too. */
export function defaultAccentPattern({ beats, subdivision }: TimeSignature): AccentLevel[] {
  const pattern: AccentLevel[] = Array.from({ length: Math.max(0, beats) }, () => 1);
  if (pattern.length > 0) pattern[0] = 2;
  if (subdivision === 8 && beats % 3 === 0) {
    for (let i = 3; i < beats; i += 3) pattern[i] = 2;
  }
  return pattern;
}

/** Inclusive BPM ranges. */
export const TEMPO_MARKINGS: readonly { name: string; min: number; max: number }[] = [
  { name: 'Grave', min: 20, max: 39 },
  { name: 'Largo', min: 40, max: 59 },
  { name: 'Adagio', min: 60, max: 72 },
  { name: 'Andante', min: 73, max: 107 },
  { name: 'Moderato', min: 108, max: 119 },
  { name: 'Allegro', min: 120, max: 155 },
  { name: 'Vivace', min: 156, max: 175 },
  { name: 'Presto', min: 176, max: 239 },
  { name: 'Prestissimo', min: 240, max: 300 },
];

/** The name of the first range holding bpm, or "" (a tempo between two whole ranges, or outside them all). */
export function tempoMarking(bpm: number): string {
  return TEMPO_MARKINGS.find((marking) => bpm >= marking.min && bpm <= marking.max)?.name ?? '';
}
