import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, test } from 'vitest';

import { SAMPLED_SOUND_IDS } from '@versari/core/audio/metronome-tables.ts';

import { generateSounds, soundsDir } from '../sounds/generate';

// The lengths the embedded files are known by.
const durationsMs: Record<string, number> = {
  'clave.wav': 60,
  'clave-accent.wav': 60,
  'cowbell.wav': 280,
  'cowbell-accent.wav': 280,
  'hihat.wav': 50,
  'hihat-accent.wav': 140,
  'rimshot.wav': 100,
  'rimshot-accent.wav': 100,
  'woodblock.wav': 80,
  'woodblock-accent.wav': 80,
};

describe('metronome sounds', () => {
  const generated = generateSounds();

  test('the committed files are exactly what the generator makes, one normal and one accent per sampled sound', () => {
    const expected = SAMPLED_SOUND_IDS.flatMap((id) => [`${id}.wav`, `${id}-accent.wav`]).sort();
    expect(readdirSync(soundsDir).sort()).toEqual(expected);
    expect(generated.map((g) => g.file).sort()).toEqual(expected);
    for (const { file, bytes } of generated) {
      expect(Buffer.from(readFileSync(join(soundsDir, file))).equals(Buffer.from(bytes)), file).toBe(true);
    }
  });

  test.each(Object.entries(durationsMs))(
    '%s: 16-bit mono PCM at 44,100 Hz, %i ms, loud from its first sample',
    (file, ms) => {
      const bytes = readFileSync(join(soundsDir, file));
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      const text = (at: number) => bytes.subarray(at, at + 4).toString('latin1');
      expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
      expect(view.getUint32(4, true)).toBe(bytes.length - 8);
      expect(view.getUint16(20, true)).toBe(1);
      expect(view.getUint16(22, true)).toBe(1);
      expect(view.getUint32(24, true)).toBe(44_100);
      expect(view.getUint16(34, true)).toBe(16);
      const frames = view.getUint32(40, true) / 2;
      expect(bytes.length).toBe(44 + frames * 2);
      expect(frames).toBe((ms * 44_100) / 1000);
      // A late start would be heard as a late tick; the last sample is silence, so files never end on a step.
      const sample = (n: number) => view.getInt16(44 + n * 2, true) / 32768;
      const firstLoud = Array.from({ length: frames }, (_, n) => n).find((n) => Math.abs(sample(n)) > 0.05)!;
      expect(firstLoud).toBeLessThan(5);
      expect(sample(frames - 1)).toBe(0);
    },
  );
});
