// The metronome's sound in Debian's chromium: the real Web Audio sink rendered into an offline context.
import { describe, expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';
import type { TickProbe, TickReport } from './metronome';

const suite = harnessSuite();

async function probe(
  tick: TickProbe,
  route?: { path: string; status: number; body?: string },
): Promise<TickReport> {
  const context = await suite.browser.newContext();
  try {
    if (route)
      await context.route(`**${route.path}`, (r) =>
        r.fulfill({ status: route.status, body: route.body ?? '' }),
      );
    const page = await suite.open(context);
    return await page.evaluate((t) => window.harness.metronome.probeTick(t), tick);
  } finally {
    await context.close();
  }
}

describe('synthesised ticks', () => {
  const cases: {
    what: string;
    tick: TickProbe;
    type: string;
    hz: number;
    gain: number;
    ms: number;
  }[] = [
    {
      what: 'click, accented',
      tick: { soundId: 'click', accentLevel: 2, volume: 0.8 },
      type: 'square',
      hz: 1500,
      gain: 0.8,
      ms: 15,
    },
    {
      what: 'click, normal',
      tick: { soundId: 'click', accentLevel: 1, volume: 0.8 },
      type: 'square',
      hz: 1000,
      gain: 0.56,
      ms: 15,
    },
    {
      what: 'beep, normal',
      tick: { soundId: 'beep', accentLevel: 1, volume: 1 },
      type: 'sine',
      hz: 880,
      gain: 0.7,
      ms: 40,
    },
    // No samples loaded: the stand-ins.
    {
      what: 'hihat without samples',
      tick: { soundId: 'hihat', accentLevel: 1, volume: 1 },
      type: 'sawtooth',
      hz: 6000,
      gain: 0.7,
      ms: 18,
    },
    {
      what: 'hihat without samples, accented',
      tick: { soundId: 'hihat', accentLevel: 2, volume: 1 },
      type: 'sawtooth',
      hz: 8000,
      gain: 1,
      ms: 18,
    },
    {
      what: 'clave without samples',
      tick: { soundId: 'clave', accentLevel: 1, volume: 1 },
      type: 'triangle',
      hz: 1200,
      gain: 0.7,
      ms: 35,
    },
  ];
  test.each(cases)(
    '$what: $type $hz Hz at $gain for $ms ms, from its time on',
    async ({ tick, type, hz, gain, ms }) => {
      const report = await probe(tick);
      expect(report.recorded.oscillatorTypes).toEqual([type]);
      expect(report.recorded.frequencies).toEqual([hz]);
      expect(report.recorded.gains[0]).toBeCloseTo(gain, 6);
      expect(report.recorded.bufferSeconds).toEqual([]);
      // Measured in the rendered sound: on time, at that pitch, fading out over the duration, then silent.
      expect(report.onsetDelay).not.toBeNull();
      expect(report.onsetDelay!).toBeLessThanOrEqual(2);
      expect(report.frequencyHz / hz).toBeGreaterThan(0.97);
      expect(report.frequencyHz / hz).toBeLessThan(1.03);
      expect(report.audibleMs).toBeGreaterThan(ms * 0.8);
      expect(report.audibleMs).toBeLessThanOrEqual(ms + 0.5);
      expect(report.peakAfterStop).toBe(0);
      // Band-limited waves overshoot a little, and a 6 kHz sawtooth keeps only three partials below the Nyquist
      // frequency; a missing gain stage would still be far off.
      expect(report.peak / gain).toBeGreaterThan(0.55);
      expect(report.peak / gain).toBeLessThan(1.25);
    },
  );

  test('the accented click is louder than the normal one by 1 : 0.7', async () => {
    const [accented, normal] = await Promise.all([
      probe({ soundId: 'click', accentLevel: 2, volume: 0.5 }),
      probe({ soundId: 'click', accentLevel: 1, volume: 0.5 }),
    ]);
    expect(normal.peak / accented.peak).toBeGreaterThan(0.6);
    expect(normal.peak / accented.peak).toBeLessThan(0.8);
  });
});

describe('sampled ticks', () => {
  test('clave from /sounds: the file decodes and plays whole, at 0.7 × volume', async () => {
    const report = await probe({ soundId: 'clave', accentLevel: 1, volume: 0.5, samplesBase: '/sounds' });
    expect(report.recorded.oscillatorTypes).toEqual([]);
    expect(report.recorded.bufferSeconds).toHaveLength(1);
    expect(report.recorded.bufferSeconds[0]).toBeCloseTo(0.06, 3);
    expect(report.recorded.gains).toEqual([0.35]);
    expect(report.onsetDelay!).toBeLessThanOrEqual(2);
    expect(report.peak).toBeCloseTo(report.bufferPeak * 0.35, 3);
  });

  test('cowbell whose accent sample failed: accented beats play the normal sample at full volume', async () => {
    const report = await probe(
      { soundId: 'cowbell', accentLevel: 2, volume: 0.5, samplesBase: '/sounds' },
      { path: '/sounds/cowbell-accent.wav', status: 404 },
    );
    expect(report.recorded.oscillatorTypes).toEqual([]);
    expect(report.recorded.bufferSeconds).toHaveLength(1);
    expect(report.recorded.bufferSeconds[0]).toBeCloseTo(0.28, 3);
    expect(report.recorded.gains).toEqual([0.5]);
    expect(report.audibleMs).toBeGreaterThan(200);
  });

  test('a sample that does not decode plays its stand-in, and nothing is reported', async () => {
    const context = await suite.browser.newContext();
    const errors: string[] = [];
    try {
      await context.route('**/sounds/rimshot.wav', (r) => r.fulfill({ status: 200, body: 'not a sound' }));
      const page = await suite.open(context);
      page.on('pageerror', (error) => errors.push(error.message));
      page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
      });
      const report = await page.evaluate(() =>
        window.harness.metronome.probeTick({
          soundId: 'rimshot',
          accentLevel: 1,
          volume: 1,
          samplesBase: '/sounds',
        }),
      );
      expect(report.recorded.oscillatorTypes).toEqual(['sine']);
      expect(report.recorded.frequencies).toEqual([320]);
      expect(report.recorded.bufferSeconds).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

describe('the engine on the audio clock', () => {
  test('ten seconds at 120 BPM: every onset on its tick, none missing or doubled', async () => {
    const context = await suite.browser.newContext();
    try {
      const page = await suite.open(context);
      const report = await page.evaluate(() =>
        window.harness.metronome.runTiming({ name: 'test', config: { bpm: 120 }, seconds: 10 }),
      );
      // The last one at 10.05 s is placed before the run ends at 10 s.
      expect(report.ticks).toBe(21);
      expect(report.missing).toBe(0);
      expect(report.extra).toBe(0);
      expect(report.maxErrorMs).toBeLessThan(1);
    } finally {
      await context.close();
    }
  });
});
