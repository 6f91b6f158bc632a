// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import type { MetronomeTick } from './metronome-engine';
import type { MetronomeSettings } from './metronome-settings';
import type { MetronomeSound } from './metronome-tables';
import { MetronomeOutputContext, MetronomePanel, type MetronomePanelProps } from './MetronomePanel';
import type { MetronomeAudioOutput } from './web-audio-sink';

/** Records what would sound; its clock is the page's (faked) clock. */
class FakeOutput implements MetronomeAudioOutput {
  contextState: 'running' | 'suspended' = 'running';
  played: MetronomeTick[] = [];
  ensured = 0;
  loadedFrom: string[] = [];
  getCurrentTime(): number {
    return Date.now() / 1000;
  }
  playTick(tick: MetronomeTick, _sound: MetronomeSound | undefined, _volume: number): void {
    this.played.push(tick);
  }
  /** While set, the audio answers only once it settles. */
  audioReady: Promise<void> | null = null;
  async ensureContext() {
    this.ensured += 1;
    await this.audioReady;
    return { state: this.contextState };
  }
  async loadSamples(base: string): Promise<void> {
    this.loadedFrom.push(base);
  }
  closed = 0;
  close(): void {
    this.closed += 1;
  }
}

let output: FakeOutput;
let view: Rendered | null = null;
let hidden = false;

beforeEach(() => {
  vi.useFakeTimers();
  output = new FakeOutput();
  hidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

const enabled: MetronomeSettings = {
  enabled: true,
  bpm: 120,
  timeSignatureBeats: 4,
  timeSignatureUnit: 4,
  subdivisionMode: 'quarter',
  soundId: 'click',
  volume: 0.7,
  swingPercent: 0,
  accentPattern: [2, 1, 1, 1],
  audibleDuringRecording: false,
  countInBars: 0,
};

function panel(props: MetronomePanelProps, prefs?: (p: Preferences) => void) {
  const preferences = defaultPreferences();
  prefs?.(preferences);
  return (
    <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
      <MetronomeOutputContext.Provider value={() => output}>
        <MetronomePanel {...props} />
      </MetronomeOutputContext.Provider>
    </PreferencesProvider>
  );
}

function mount(props: MetronomePanelProps, prefs?: (p: Preferences) => void) {
  const changes: MetronomeSettings[] = [];
  view = render(panel({ onSettingsChange: (s) => changes.push(s), ...props }, prefs));
  return changes;
}

const $ = <T extends Element = HTMLElement>(selector: string) => view!.container.querySelector<T>(selector);
const byTitle = (title: string) => $<HTMLButtonElement>(`[title="${title}"]`);
const bpmShown = () => $('.bpm-edit-button')?.textContent;

async function click(element: Element | null) {
  expect(element).not.toBeNull();
  await act(async () => {
    (element as HTMLElement).click();
  });
}
function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}
function setInput(element: HTMLInputElement | HTMLSelectElement, value: string, event = 'input') {
  act(() => {
    const proto =
      element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(element, value);
    element.dispatchEvent(new Event(event, { bubbles: true }));
  });
}
const selectByLabel = (label: string) => {
  const id = [...view!.container.querySelectorAll('label')].find((l) => l.textContent === label)!.htmlFor;
  return view!.container.querySelector<HTMLSelectElement>(`[id="${id}"]`)!;
};

describe('tempo input', () => {
  const typed: { text: string; shown: string; bpm: number; changed: boolean; end: 'Enter' | 'blur' }[] = [
    { text: '45a', shown: '45', bpm: 45, changed: true, end: 'Enter' },
    { text: '400', shown: '400', bpm: 120, changed: false, end: 'Enter' },
    { text: '', shown: '', bpm: 120, changed: false, end: 'blur' },
    { text: '19', shown: '19', bpm: 120, changed: false, end: 'blur' },
    { text: '3000', shown: '300', bpm: 300, changed: true, end: 'Enter' },
  ];
  test.each(typed)('typing «$text» then $end', async ({ text, shown, bpm, changed, end }) => {
    const changes = mount({ settings: enabled });
    await click($('.bpm-edit-button'));
    const input = $<HTMLInputElement>('.bpm-display input')!;
    expect(document.activeElement).toBe(input);
    setInput(input, text);
    expect(input.value).toBe(shown);
    act(() => {
      if (end === 'Enter') input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      else input.blur();
    });
    expect(bpmShown()).toBe(String(bpm));
    expect(changes.map((c) => c.bpm)).toEqual(changed ? [bpm] : []);
  });

  test('steps of bpmNudgeStep, clamped at 300 and 20', async () => {
    const changes = mount({ settings: { ...enabled, bpm: 298 } }, (p) => (p.metronome.bpmNudgeStep = 5));
    await click(byTitle('Increase BPM (+5)'));
    expect(bpmShown()).toBe('300');
    await click(byTitle('Increase BPM (+5)'));
    expect(bpmShown()).toBe('300');
    await click(byTitle('Decrease BPM (-5)'));
    expect(changes.map((c) => c.bpm)).toEqual([300, 300, 295]);
    view!.rerender(panel({ settings: { ...enabled, bpm: 22 } }, (p) => (p.metronome.bpmNudgeStep = 5)));
    await click(byTitle('Decrease BPM (-5)'));
    expect(bpmShown()).toBe('20');
  });

  test('the wheel nudges by max(1, round(step × sensitivity)), up faster, and keeps the page still', () => {
    const changes = mount({ settings: enabled }, (p) => {
      p.metronome.bpmNudgeStep = 5;
      p.metronome.bpmScrollSensitivity = 0.1;
    });
    const wheel = (deltaY: number) => {
      const event = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true });
      act(() => {
        $('.bpm-display')!.dispatchEvent(event);
      });
      return event.defaultPrevented;
    };
    expect(wheel(-100)).toBe(true);
    expect(bpmShown()).toBe('121');
    wheel(100);
    wheel(100);
    expect(changes.map((c) => c.bpm)).toEqual([121, 120, 119]);
    expect(wheel(0)).toBe(false);
    expect(changes).toHaveLength(3);
    view!.rerender(
      panel({ settings: { ...enabled, bpm: 299 } }, (p) => {
        p.metronome.bpmNudgeStep = 10;
        p.metronome.bpmScrollSensitivity = 2;
      }),
    );
    wheel(-1);
    expect(bpmShown()).toBe('300');
  });

  test('taps that yield a tempo set it; too few set nothing', async () => {
    const changes = mount({ settings: enabled }, (p) => (p.metronome.tapTempoTouchCount = 3));
    const tap = byTitle('Tap tempo')!;
    expect(tap.textContent).toBe('TAP');
    const start = performance.now();
    const at = vi.spyOn(performance, 'now');
    for (const ms of [0, 400, 800]) {
      at.mockReturnValue(start + ms);
      await click(tap);
    }
    expect(changes.map((c) => c.bpm)).toEqual([150]);
    expect(bpmShown()).toBe('150');
    at.mockRestore();
  });
});

describe('settings', () => {
  test('choosing 9/8 sets beats, unit and its grouped pattern', () => {
    const changes = mount({ settings: enabled });
    setInput(selectByLabel('Time Signature'), '9/8', 'change');
    expect(changes.at(-1)).toEqual({
      ...enabled,
      timeSignatureBeats: 9,
      timeSignatureUnit: 8,
      accentPattern: [2, 1, 1, 2, 1, 1, 2, 1, 1],
    });
    const dots = [...view!.container.querySelectorAll('.beat-dot')].map((d) => d.className);
    expect(dots).toHaveLength(9);
    expect(dots.filter((c) => c.includes('accented'))).toHaveLength(3);
  });

  test('a meter outside the list shows no selection; dots follow the pattern', () => {
    mount({
      settings: { ...enabled, timeSignatureBeats: 3, timeSignatureUnit: 8, accentPattern: [2, 0, 1] },
    });
    expect(selectByLabel('Time Signature').value).toBe('');
    expect([...view!.container.querySelectorAll('.beat-dot')].map((d) => d.className)).toEqual([
      'beat-dot downbeat accented',
      'beat-dot muted',
      'beat-dot',
    ]);
  });

  test('every control hands over the complete settings', () => {
    const changes = mount({ settings: enabled });
    setInput(selectByLabel('Sound'), 'rimshot', 'change');
    setInput(selectByLabel('Subdivision'), 'eighth', 'change');
    setInput(selectByLabel('Count-in'), '2', 'change');
    setInput(view!.container.querySelectorAll<HTMLInputElement>('.metronome-slider')[0]!, '35');
    setInput(view!.container.querySelectorAll<HTMLInputElement>('.metronome-slider')[1]!, '60');
    act(() => view!.container.querySelector<HTMLInputElement>('input[type="checkbox"]')!.click());
    expect(changes.at(-1)).toEqual({
      ...enabled,
      soundId: 'rimshot',
      subdivisionMode: 'eighth',
      countInBars: 2,
      volume: 0.35,
      swingPercent: 60,
      audibleDuringRecording: true,
    });
    expect(view!.container.textContent).toContain('35%');
    expect(view!.container.textContent).toContain('60%');
  });

  const invalid: { what: string; block: Record<string, unknown> }[] = [
    { what: 'bpm 500', block: { ...enabled, bpm: 500 } },
    { what: 'sound "gong"', block: { ...enabled, soundId: 'gong' } },
    { what: 'a field missing', block: { bpm: 90 } },
  ];
  test.each(invalid)(
    'a stored block with $what is replaced by the preference defaults, nothing written back',
    ({ block }) => {
      const changes = mount({ settings: block }, (p) => (p.metronome.defaultBpm = 88));
      // The defaults are switched off: the body stays hidden until switched on, and the panel says so.
      expect(byTitle('Enable metronome')).not.toBeNull();
      expect(bpmShown()).toBeUndefined();
      expect($('.metronome-off-note')?.textContent).toContain('The metronome is off.');
      expect(changes).toEqual([]);
      act(() => byTitle('Enable metronome')!.click());
      expect(bpmShown()).toBe('88');
      expect($('.metronome-off-note')).toBeNull();
      expect(changes).toHaveLength(1);
      expect(changes[0]).toMatchObject({ enabled: true, bpm: 88, soundId: 'click' });
    },
  );

  test('compact: the header summarises; a new block from the song replaces the working copy', () => {
    mount({ settings: enabled, compact: true });
    expect($('.metronome-panel')!.className).toBe('metronome-panel compact');
    expect($('.metronome-summary')!.textContent).toBe('120 BPM · 4/4 · Click');
    expect($('.metronome-body')).toBeNull();
    view!.rerender(panel({ settings: { ...enabled, bpm: 90, soundId: 'hihat' }, compact: true }));
    expect($('.metronome-summary')!.textContent).toBe('90 BPM · 4/4 · Hi-Hat');
    act(() => byTitle('Expand')!.click());
    expect($('.metronome-panel')!.className).toBe('metronome-panel');
    expect(bpmShown()).toBe('90');
    expect($('.bpm-marking')!.textContent).toBe('Andante');
  });
});

describe('playing', () => {
  test('Start clicks; dots light as each beat sounds; Stop stops', async () => {
    mount({ settings: enabled });
    expect(output.loadedFrom).toEqual(['/sounds']);
    await click(byTitle('Start'));
    expect(byTitle('Stop')!.className).toBe('metronome-play-btn playing');
    expect($('.metronome-state')!.textContent).toBe('Playing');
    expect(output.played).toHaveLength(1);
    expect($('.beat-dot.active')).toBeNull();
    advance(50);
    expect(
      [...view!.container.querySelectorAll('.beat-dot')].findIndex((d) => d.classList.contains('active')),
    ).toBe(0);
    // Half a beat at most 200 ms, then the light goes out until the next beat.
    advance(200);
    expect($('.beat-dot.active')).toBeNull();
    advance(300);
    expect(
      [...view!.container.querySelectorAll('.beat-dot')].findIndex((d) => d.classList.contains('active')),
    ).toBe(1);
    await click(byTitle('Stop'));
    expect($('.beat-dot.active')).toBeNull();
    const count = output.played.length;
    advance(2000);
    expect(output.played).toHaveLength(count);
    expect(byTitle('Start')).not.toBeNull();
  });

  test('the count-in shows its number and amber dots, then plays and calls back once', async () => {
    const completed = vi.fn();
    mount({ settings: { ...enabled, countInBars: 1 }, onCountInComplete: completed });
    await click(byTitle('Start'));
    expect($('.metronome-state')!.textContent).toBe('Count-in...');
    advance(50);
    expect($('.count-in-display')!.textContent).toBe('1');
    expect($('.beat-dot.count-in-active')).not.toBeNull();
    advance(1000);
    expect($('.count-in-display')!.textContent).toBe('3');
    advance(1000);
    expect(completed).toHaveBeenCalledTimes(1);
    expect($('.count-in-display')).toBeNull();
    expect($('.metronome-state')!.textContent).toBe('Playing');
  });

  test('switching off stops a running metronome; switching on starts nothing', async () => {
    const changes = mount({ settings: enabled });
    await click(byTitle('Start'));
    await click(byTitle('Disable metronome'));
    expect(changes.at(-1)!.enabled).toBe(false);
    const count = output.played.length;
    advance(3000);
    expect(output.played).toHaveLength(count);
    await click(byTitle('Enable metronome'));
    advance(3000);
    expect(output.played).toHaveLength(count);
    expect(byTitle('Start')).not.toBeNull();
  });

  test('a hidden page stops it unless it may go on in the background; showing it again does not restart', async () => {
    mount({ settings: enabled });
    await click(byTitle('Start'));
    const visibility = (isHidden: boolean) =>
      act(() => {
        hidden = isHidden;
        document.dispatchEvent(new Event('visibilitychange'));
      });
    visibility(true);
    expect(byTitle('Start')).not.toBeNull();
    visibility(false);
    advance(2000);
    expect(byTitle('Start')).not.toBeNull();
    view!.unmount();
    view = null;
    mount({ settings: enabled }, (p) => (p.metronome.continueInBackground = true));
    await click(byTitle('Start'));
    visibility(true);
    expect(byTitle('Stop')).not.toBeNull();
  });

  test('the flash layer: only with its preference, in its colour, on for 120 ms at each beat', async () => {
    mount({ settings: enabled });
    expect($('.flash-overlay')).toBeNull();
    view!.unmount();
    mount({ settings: enabled }, (p) => {
      p.metronome.flashScreenOnBeat = true;
      p.metronome.flashColor = '#123456';
    });
    const layer = () => $('.flash-overlay')!;
    expect(layer().className).toBe('flash-overlay');
    expect(layer().style.backgroundColor).toMatch(/#123456|rgb\(18, 52, 86\)/);
    await click(byTitle('Start'));
    advance(50);
    expect(layer().className).toBe('flash-overlay flash-overlay-active');
    // The timer's own rounding may take a millisecond either way.
    advance(115);
    expect(layer().className).toBe('flash-overlay flash-overlay-active');
    advance(10);
    expect(layer().className).toBe('flash-overlay');
  });

  test('unmounting lets its audio go, and a start still waiting for the audio is dropped', async () => {
    let ready = () => {};
    output.audioReady = new Promise<void>((resolve) => (ready = resolve));
    mount({ settings: enabled });
    act(() => byTitle('Start')!.click());
    view!.unmount();
    view = null;
    expect(output.closed).toBe(1);
    await act(async () => ready());
    vi.advanceTimersByTime(3000);
    expect(output.played).toEqual([]);
  });

  test('unmounting stops it', async () => {
    mount({ settings: enabled });
    await click(byTitle('Start'));
    view!.unmount();
    view = null;
    const count = output.played.length;
    vi.advanceTimersByTime(3000);
    expect(output.played).toHaveLength(count);
  });

  test('haptics: only where the platform vibrates, on accents when asked', async () => {
    mount({ settings: { ...enabled, bpm: 240 } }, (p) => (p.metronome.hapticOnAccentOnly = true));
    await click(byTitle('Start'));
    // Not offered here: skipped without a word.
    expect(() => advance(2000)).not.toThrow();
    await click(byTitle('Stop'));
    // The beat already handed over still shows.
    advance(500);
    const vibrate = vi.fn(() => true);
    Object.defineProperty(navigator, 'vibrate', { configurable: true, value: vibrate });
    try {
      await click(byTitle('Start'));
      advance(2000 - 1);
      // 240 BPM: eight beats in two seconds, two of them downbeats.
      expect(vibrate.mock.calls).toEqual([[20], [20]]);
    } finally {
      delete (navigator as { vibrate?: unknown }).vibrate;
    }
  });
});

describe('auto-start', () => {
  const keyed = (key: string | null, prefsOn = true) =>
    panel(
      { settings: enabled, autoStartKey: key, compact: true },
      (p) => (p.metronome.autoStartWithSong = prefsOn),
    );
  const flush = () => act(async () => {});

  test('once per new key: a key seen before does nothing, another key or a cleared one starts again', async () => {
    view = render(keyed('song-1'));
    await flush();
    expect(byTitle('Stop')).not.toBeNull();
    await click(byTitle('Stop'));
    view.rerender(keyed('song-1'));
    await flush();
    expect(byTitle('Start')).not.toBeNull();
    view.rerender(keyed('song-2'));
    await flush();
    expect(byTitle('Stop')).not.toBeNull();
    await click(byTitle('Stop'));
    view.rerender(keyed(null));
    await flush();
    view.rerender(keyed('song-2'));
    await flush();
    expect(byTitle('Stop')).not.toBeNull();
  });

  test('never with the preference off, and not while the audio may not run', async () => {
    view = render(keyed('song-1', false));
    await flush();
    expect(byTitle('Start')).not.toBeNull();
    expect(output.ensured).toBe(0);
    view.unmount();
    output.contextState = 'suspended';
    view = render(keyed('song-2'));
    await flush();
    expect(output.ensured).toBe(1);
    expect(byTitle('Start')).not.toBeNull();
  });
});
