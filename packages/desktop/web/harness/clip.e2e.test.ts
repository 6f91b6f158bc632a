// The clip's WAV as Debian's chromium renders it: Web Audio's decoding, down-mix and resampling to 16 kHz.
import { expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

test('a 2 s stereo clip at 44.1 kHz becomes 32000 frames of 16 kHz mono: 64044 bytes with its header', async () => {
  const context = await suite.browser.newContext();
  try {
    const page = await suite.open(context);
    const got = await page.evaluate(async () => {
      // 16-bit stereo at 44.1 kHz: a 440 Hz tone at half scale on the left, silence on the right.
      const frames = 2 * 44100;
      const bytes = new Uint8Array(44 + frames * 4);
      const view = new DataView(bytes.buffer);
      const text = (at: number, value: string) =>
        [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
      text(0, 'RIFF');
      view.setUint32(4, 36 + frames * 4, true);
      text(8, 'WAVEfmt ');
      view.setUint32(16, 16, true);
      view.setUint16(20, 1, true);
      view.setUint16(22, 2, true);
      view.setUint32(24, 44100, true);
      view.setUint32(28, 44100 * 4, true);
      view.setUint16(32, 4, true);
      view.setUint16(34, 16, true);
      text(36, 'data');
      view.setUint32(40, frames * 4, true);
      for (let i = 0; i < frames; i += 1) {
        view.setInt16(44 + 4 * i, Math.round(16384 * Math.sin((2 * Math.PI * 440 * i) / 44100)), true);
      }
      const clip = await window.harness.clip.blobToWavBytes(new Blob([bytes], { type: 'audio/wav' }));
      const out = new DataView(clip.wavBytes.buffer);
      const tag = (at: number) => String.fromCharCode(...clip.wavBytes.slice(at, at + 4));
      return {
        length: clip.wavBytes.length,
        header: [
          tag(0),
          out.getUint32(4, true),
          tag(8),
          out.getUint16(22, true),
          out.getUint32(24, true),
          out.getUint32(40, true),
        ],
        peak: clip.peak,
        rms: clip.rms,
      };
    });
    expect(got.length).toBe(64044);
    expect(got.header).toEqual(['RIFF', 64036, 'WAVE', 1, 16000, 64000]);
    // The down-mix halves the left channel's tone: peak about 0.25, rms about 0.25 / √2.
    expect(got.peak).toBeGreaterThan(0.2);
    expect(got.peak).toBeLessThan(0.3);
    expect(got.rms).toBeGreaterThan(0.15);
    expect(got.rms).toBeLessThan(0.2);
  } finally {
    await context.close();
  }
}, 120_000);
