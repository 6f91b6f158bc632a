import { beforeEach, describe, expect, test } from 'vitest';

import {
  MetronomeEngine,
  type AudioSink,
  type MetronomeConfig,
  type MetronomeState,
  type MetronomeTick,
  type MetronomeTimers,
} from './metronome-engine';
import type { MetronomeSound } from './metronome-tables';

/** One clock for the audio and the timers: the audio clock runs with the timers, as in a page. */
class FakeClock implements MetronomeTimers, AudioSink {
  nowMs = 0;
  played: { tick: MetronomeTick; sound: MetronomeSound | undefined; volume: number }[] = [];
  private timers = new Map<number, { at: number; callback: () => void }>();
  private nextId = 1;

  getCurrentTime(): number {
    return this.nowMs / 1000;
  }
  playTick(tick: MetronomeTick, sound: MetronomeSound | undefined, volume: number): void {
    this.played.push({ tick, sound, volume });
  }
  setTimeout(callback: () => void, ms: number): unknown {
    const id = this.nextId++;
    this.timers.set(id, { at: this.nowMs + ms, callback });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.timers.delete(handle as number);
  }
  /** Runs every timer due within the next `ms`, in time order, each at its own time. */
  advance(ms: number): void {
    const end = this.nowMs + ms;
    for (;;) {
      const due = [...this.timers.entries()]
        .filter(([, t]) => t.at <= end)
        .sort((a, b) => a[1].at - b[1].at || a[0] - b[0])[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.nowMs = Math.max(this.nowMs, due[1].at);
      due[1].callback();
    }
    this.nowMs = end;
  }
  pending(): number {
    return this.timers.size;
  }
}

let clock: FakeClock;
beforeEach(() => {
  clock = new FakeClock();
});

function engineWith(config: Partial<MetronomeConfig>): MetronomeEngine {
  const engine = new MetronomeEngine(config, clock);
  engine.setAudioSink(clock);
  return engine;
}

const times = () => clock.played.map((p) => p.tick.scheduledTime);
const gaps = (values: number[]) => values.slice(1).map((t, i) => t - values[i]!);

describe('tick timing', () => {
  const cases: { what: string; config: Partial<MetronomeConfig>; first: number; gaps: number[] }[] = [
    { what: '120 BPM 4/4', config: {}, first: 0.05, gaps: [0.5, 0.5, 0.5] },
    {
      what: '6/8 at 120 BPM counts eighths',
      config: { timeSignature: { beats: 6, subdivision: 8 }, accentPattern: { pattern: [2, 1, 1, 2, 1, 1] } },
      first: 0.05,
      gaps: [0.25, 0.25, 0.25],
    },
    {
      what: '2/2 at 120 BPM counts halves',
      config: { timeSignature: { beats: 2, subdivision: 2 }, accentPattern: { pattern: [2, 1] } },
      first: 0.05,
      gaps: [1, 1, 1],
    },
    {
      what: 'swing 50 on eighths',
      config: { subdivisionMode: 'eighth', swingPercent: 50 },
      first: 0.05,
      gaps: [0.291667, 0.208333, 0.291667],
    },
    {
      what: 'swing 100 is a triplet feel',
      config: { subdivisionMode: 'eighth', swingPercent: 100 },
      first: 0.05,
      gaps: [1 / 3, 1 / 6, 1 / 3],
    },
    {
      what: 'swing on sixteenths does nothing',
      config: { subdivisionMode: 'sixteenth', swingPercent: 60 },
      first: 0.05,
      gaps: [0.125, 0.125, 0.125],
    },
    {
      what: 'swing on triplets does nothing',
      config: { subdivisionMode: 'triplet', swingPercent: 60 },
      first: 0.05,
      gaps: [1 / 6, 1 / 6, 1 / 6],
    },
  ];
  test.each(cases)('$what', ({ config, first, gaps: expected }) => {
    clock.nowMs = 1000;
    const engine = engineWith({ countInBars: 0, ...config });
    engine.start();
    clock.advance(3000);
    const scheduled = times();
    expect(scheduled[0]).toBeCloseTo(1 + first, 9);
    gaps(scheduled.slice(0, expected.length + 1)).forEach((gap, i) =>
      expect(gap).toBeCloseTo(expected[i]!, 5),
    );
  });

  test('subdivision ticks after the first of a beat are level 1, whatever the pattern', () => {
    const engine = engineWith({
      countInBars: 0,
      subdivisionMode: 'sixteenth',
      accentPattern: { pattern: [2, 2, 0, 2] },
    });
    engine.start();
    clock.advance(2000);
    const bar = clock.played
      .slice(0, 12)
      .map((p) => [p.tick.beatIndex, p.tick.subdivisionIndex, p.tick.accentLevel]);
    expect(bar).toEqual([
      [0, 0, 2],
      [0, 1, 1],
      [0, 2, 1],
      [0, 3, 1],
      [1, 0, 2],
      [1, 1, 1],
      [1, 2, 1],
      [1, 3, 1],
      // The silent third beat gives no sound, but its subdivisions still sound.
      [2, 1, 1],
      [2, 2, 1],
      [2, 3, 1],
      [3, 0, 2],
    ]);
  });

  test('ticks are placed within the horizon and no earlier', () => {
    const engine = engineWith({ countInBars: 0, bpm: 300, subdivisionMode: 'sixteenth' });
    engine.start();
    // A tick lands every 50 ms; the loop looks 100 ms ahead.
    expect(times()).toEqual([0.05]);
    clock.advance(25);
    expect(times().map((t) => Math.round(t * 1000))).toEqual([50, 100]);
  });

  test('a late timer does not shift the beat: the loop catches up on the audio clock', () => {
    const engine = engineWith({ countInBars: 0 });
    engine.start();
    // The page stalls for 90 ms at a time: less than the horizon, so nothing is late.
    for (let i = 0; i < 40; i += 1) {
      clock.nowMs += 90;
      clock.advance(0);
    }
    const scheduled = times();
    expect(scheduled.length).toBeGreaterThan(6);
    scheduled.forEach((t, i) => expect(t).toBeCloseTo(0.05 + i * 0.5, 9));
  });

  test('the first tick of a bar is the downbeat, and beats wrap at the bar', () => {
    const engine = engineWith({
      countInBars: 0,
      timeSignature: { beats: 3, subdivision: 4 },
      accentPattern: { pattern: [2, 1, 1] },
    });
    engine.start();
    clock.advance(3000);
    expect(
      clock.played.slice(0, 5).map((p) => [p.tick.beatIndex, p.tick.absoluteBeat, p.tick.isDownbeat]),
    ).toEqual([
      [0, 0, true],
      [1, 1, false],
      [2, 2, false],
      [0, 3, true],
      [1, 4, false],
    ]);
  });

  test('sound and volume go to the sink; an unknown sound id gives no definition', () => {
    const engine = engineWith({ countInBars: 0, soundId: 'cowbell', volume: 0.3 });
    engine.start();
    expect(clock.played[0]).toMatchObject({ sound: { id: 'cowbell', type: 'sampled' }, volume: 0.3 });
    engine.updateConfig({ soundId: 'gong' });
    clock.advance(600);
    expect(clock.played.at(-1)!.sound).toBeUndefined();
  });
});

describe('start, stop and the count-in', () => {
  test('two bars of 3/4 count in, then play from the first beat with one completion call', () => {
    const engine = engineWith({
      countInBars: 2,
      timeSignature: { beats: 3, subdivision: 4 },
      accentPattern: { pattern: [2, 1, 1] },
    });
    const states: MetronomeState[] = [];
    let completions = 0;
    engine.setOnStateChange((s) => states.push(s));
    engine.setOnCountInComplete(() => {
      completions += 1;
    });
    engine.start();
    clock.advance(6000);
    const ticks = clock.played.map((p) => p.tick);
    expect(ticks.slice(0, 6).map((t) => [t.isCountIn, t.countInBar, t.beatIndex])).toEqual([
      [true, 1, 0],
      [true, 1, 1],
      [true, 1, 2],
      [true, 2, 0],
      [true, 2, 1],
      [true, 2, 2],
    ]);
    expect(ticks.slice(6, 10).map((t) => [t.isCountIn, t.countInBar, t.beatIndex, t.absoluteBeat])).toEqual([
      [false, 0, 0, 6],
      [false, 0, 1, 7],
      [false, 0, 2, 8],
      [false, 0, 0, 9],
    ]);
    expect(states).toEqual(['counting-in', 'playing']);
    expect(completions).toBe(1);
    // The beat goes on evenly across the end of the count-in.
    gaps(ticks.slice(0, 10).map((t) => t.scheduledTime)).forEach((g) => expect(g).toBeCloseTo(0.5, 9));
  });

  test('the count-in ends when its last tick is placed, before that tick sounds', () => {
    const engine = engineWith({ countInBars: 1 });
    let completedAt = -1;
    engine.setOnCountInComplete(() => {
      completedAt = clock.nowMs;
    });
    engine.start();
    clock.advance(3000);
    const lastCountIn = clock.played.filter((p) => p.tick.isCountIn).at(-1)!.tick.scheduledTime * 1000;
    expect(completedAt).toBeLessThan(lastCountIn);
    expect(lastCountIn - completedAt).toBeLessThanOrEqual(100);
  });

  test('start without a sink throws and stays stopped', () => {
    const engine = new MetronomeEngine({}, clock);
    expect(() => engine.start()).toThrow('MetronomeEngine: AudioSink must be set before starting');
    expect(engine.getState()).toBe('stopped');
    expect(clock.pending()).toBe(0);
  });

  test('a second start while running does nothing', () => {
    const engine = engineWith({ countInBars: 0 });
    const states: MetronomeState[] = [];
    engine.setOnStateChange((s) => states.push(s));
    engine.start();
    clock.advance(100);
    engine.start();
    clock.advance(2000);
    expect(states).toEqual(['playing']);
    gaps(times()).forEach((g) => expect(g).toBeCloseTo(0.5, 9));
  });

  test('stop ends the loop and resets; a new start begins a new bar; handed visual callbacks still fire', () => {
    const engine = engineWith({ countInBars: 0 });
    const seen: MetronomeTick[] = [];
    engine.setVisualCallback((tick) => seen.push(tick));
    engine.start();
    clock.advance(500);
    // Beats at 50 and 550 ms are placed; the one at 550 ms has its visual callback waiting.
    expect(seen.map((t) => t.absoluteBeat)).toEqual([0]);
    engine.stop();
    expect(engine.getState()).toBe('stopped');
    const placed = clock.played.length;
    clock.advance(2000);
    expect(clock.played.length).toBe(placed);
    expect(seen.map((t) => t.absoluteBeat)).toEqual([0, 1]);
    engine.start();
    expect(clock.played.at(-1)!.tick).toMatchObject({ beatIndex: 0, absoluteBeat: 0, isDownbeat: true });
    expect(clock.played.at(-1)!.tick.scheduledTime).toBeCloseTo(2.5 + 0.05, 9);
  });

  test('a silent downbeat plays nothing but is still shown, when it sounds', () => {
    const engine = engineWith({ countInBars: 0, accentPattern: { pattern: [0, 1, 1, 1] } });
    const shown: { beat: number; at: number }[] = [];
    engine.setVisualCallback((tick) => shown.push({ beat: tick.beatIndex, at: Math.round(clock.nowMs) }));
    engine.start();
    clock.advance(2100);
    expect(clock.played.map((p) => p.tick.beatIndex)).toEqual([1, 2, 3]);
    expect(shown).toEqual([
      { beat: 0, at: 50 },
      { beat: 1, at: 550 },
      { beat: 2, at: 1050 },
      { beat: 3, at: 1550 },
      { beat: 0, at: 2050 },
    ]);
  });

  test('a callback that stops the engine ends the loop', () => {
    const engine = engineWith({ countInBars: 1 });
    engine.setOnCountInComplete(() => engine.stop());
    engine.start();
    clock.advance(5000);
    expect(engine.getState()).toBe('stopped');
    expect(clock.played.every((p) => p.tick.isCountIn)).toBe(true);
    expect(clock.pending()).toBe(0);
  });
});

describe('updateConfig', () => {
  test('a pattern that no longer fits the bar becomes a plain one', () => {
    const engine = engineWith({ accentPattern: { pattern: [2, 1, 2, 1] } });
    engine.updateConfig({ timeSignature: { beats: 5, subdivision: 4 } });
    expect(engine.getConfig().accentPattern.pattern).toEqual([2, 1, 1, 1, 1]);
    // A 6/8 bar gets the plain pattern too, not the compound one.
    engine.updateConfig({ timeSignature: { beats: 6, subdivision: 8 } });
    expect(engine.getConfig().accentPattern.pattern).toEqual([2, 1, 1, 1, 1, 1]);
  });

  test('a tempo change while running applies from the next spacing; placed ticks keep their times', () => {
    const engine = engineWith({ countInBars: 0 });
    engine.start();
    clock.advance(500);
    const placed = times();
    engine.updateConfig({ bpm: 60 });
    clock.advance(3000);
    expect(times().slice(0, placed.length)).toEqual(placed);
    // The spacing after the last placed tick was computed with it; the ones after that are new.
    const after = gaps(times().slice(placed.length - 1));
    expect(after[0]).toBeCloseTo(0.5, 9);
    after.slice(1).forEach((g) => expect(g).toBeCloseTo(1, 9));
  });

  test('a shorter bar while running goes on with beats of the new bar', () => {
    const engine = engineWith({ countInBars: 0 });
    engine.start();
    clock.advance(1100);
    engine.updateConfig({ timeSignature: { beats: 2, subdivision: 4 } });
    clock.advance(3000);
    expect(clock.played.every((p) => p.tick.beatIndex < 4)).toBe(true);
    expect(clock.played.slice(-4).every((p) => p.tick.beatIndex < 2)).toBe(true);
  });

  test('getConfig is a copy', () => {
    const engine = engineWith({});
    engine.getConfig().accentPattern.pattern.push(2);
    engine.getConfig().timeSignature.beats = 9;
    expect(engine.getConfig()).toMatchObject({
      timeSignature: { beats: 4 },
      accentPattern: { pattern: [2, 1, 1, 1] },
    });
  });
});
