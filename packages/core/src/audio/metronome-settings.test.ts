import { describe, expect, test } from 'vitest';

import { defaultSection } from '../prefs/schema';
import {
  metronomePrefsToSettings,
  parseMetronomeSettings,
  type MetronomeSettings,
} from './metronome-settings';

const valid: MetronomeSettings = {
  enabled: true,
  bpm: 96,
  timeSignatureBeats: 6,
  timeSignatureUnit: 8,
  subdivisionMode: 'eighth',
  soundId: 'clave',
  volume: 0.5,
  swingPercent: 30,
  accentPattern: [2, 1, 1, 2, 1, 1],
  audibleDuringRecording: false,
  countInBars: 2,
};

describe('parseMetronomeSettings', () => {
  const edges: { what: string; change: Record<string, unknown>; ok: boolean }[] = [
    { what: 'bpm 20', change: { bpm: 20 }, ok: true },
    { what: 'bpm 300', change: { bpm: 300 }, ok: true },
    { what: 'bpm 120.5', change: { bpm: 120.5 }, ok: true },
    { what: 'bpm 19.9', change: { bpm: 19.9 }, ok: false },
    { what: 'bpm 500', change: { bpm: 500 }, ok: false },
    { what: 'bpm as text', change: { bpm: '120' }, ok: false },
    { what: 'bpm NaN', change: { bpm: Number.NaN }, ok: false },
    { what: '1 beat', change: { timeSignatureBeats: 1 }, ok: true },
    { what: '15 beats', change: { timeSignatureBeats: 15 }, ok: true },
    { what: '0 beats', change: { timeSignatureBeats: 0 }, ok: false },
    { what: '16 beats', change: { timeSignatureBeats: 16 }, ok: false },
    { what: '4.5 beats', change: { timeSignatureBeats: 4.5 }, ok: false },
    { what: 'unit 16', change: { timeSignatureUnit: 16 }, ok: true },
    { what: 'unit 3', change: { timeSignatureUnit: 3 }, ok: false },
    { what: 'unit 32', change: { timeSignatureUnit: 32 }, ok: false },
    { what: 'subdivision "dotted"', change: { subdivisionMode: 'dotted' }, ok: false },
    { what: 'sound "gong"', change: { soundId: 'gong' }, ok: false },
    { what: 'volume 0', change: { volume: 0 }, ok: true },
    { what: 'volume 1.01', change: { volume: 1.01 }, ok: false },
    { what: 'swing 100', change: { swingPercent: 100 }, ok: true },
    { what: 'swing -1', change: { swingPercent: -1 }, ok: false },
    { what: 'empty pattern', change: { accentPattern: [] }, ok: true },
    { what: 'pattern longer than the bar', change: { accentPattern: [2, 1, 1, 1, 1, 1, 1, 1, 1] }, ok: true },
    { what: 'pattern with a 3', change: { accentPattern: [2, 3] }, ok: false },
    { what: 'count-in 2', change: { countInBars: 2 }, ok: true },
    { what: 'count-in 3', change: { countInBars: 3 }, ok: false },
    { what: 'enabled as text', change: { enabled: 'true' }, ok: false },
    { what: 'a field missing', change: { audibleDuringRecording: undefined }, ok: false },
  ];
  test.each(edges)('$what', ({ change, ok }) => {
    const parsed = parseMetronomeSettings({ ...valid, ...change });
    if (ok) expect(parsed).toEqual({ ...valid, ...change });
    else expect(parsed).toBeNull();
  });

  test.each([null, undefined, 'settings', [], {}])('%j is no block', (value) => {
    expect(parseMetronomeSettings(value)).toBeNull();
  });
});

describe('metronomePrefsToSettings', () => {
  test('the defaults', () => {
    expect(metronomePrefsToSettings(defaultSection('metronome'))).toEqual({
      enabled: false,
      bpm: 120,
      timeSignatureBeats: 4,
      timeSignatureUnit: 4,
      subdivisionMode: 'quarter',
      soundId: 'click',
      volume: 0.8,
      swingPercent: 0,
      accentPattern: [2, 1, 1, 1],
      audibleDuringRecording: true,
      countInBars: 1,
    });
  });

  test('every default field is taken, and the pattern follows the meter', () => {
    const prefs = {
      ...defaultSection('metronome'),
      defaultBpm: 72,
      defaultTimeSignatureBeats: 12,
      defaultTimeSignatureUnit: 8,
      defaultSound: 'rimshot' as const,
      defaultVolume: 0.25,
      defaultSwingPercent: 40,
      defaultCountInBars: 2,
      defaultSubdivisionMode: 'triplet' as const,
      audibleDuringRecording: false,
    };
    const settings = metronomePrefsToSettings(prefs);
    expect(settings).toEqual({
      enabled: false,
      bpm: 72,
      timeSignatureBeats: 12,
      timeSignatureUnit: 8,
      subdivisionMode: 'triplet',
      soundId: 'rimshot',
      volume: 0.25,
      swingPercent: 40,
      accentPattern: [2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1],
      audibleDuringRecording: false,
      countInBars: 2,
    });
    expect(parseMetronomeSettings(settings)).toEqual(settings);
  });
});
