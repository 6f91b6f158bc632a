// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { setHostBridge } from '../../../api/bridges';
import { defaultPreferences, type SileroTuning } from '../../../prefs';
import { render, type Rendered } from '../../toasts/renderForTest';
import { mountSettings, type Harness } from '../settings-harness';
import { registerDeviceAndAccountSettingsPages } from './device-account-pages';
import { microphoneEntries, type MediaDeviceLike } from './microphones';
import { registerModelDownloader } from './model-downloader-slot';
import { DEFAULT_SILERO } from './silero';
import { SileroTuningPanel } from './SileroTuningPanel';

const mic = (deviceId: string, label = ''): MediaDeviceLike => ({ kind: 'audioinput', deviceId, label });

describe('microphone entries', () => {
  test.each([
    {
      name: 'names withheld: called by position, the first is the default',
      devices: [mic('a1'), { kind: 'videoinput', deviceId: 'v', label: '' }, mic('a2')],
      expected: [
        { deviceId: 'a1', label: 'Microphone 1', isDefault: true },
        { deviceId: 'a2', label: 'Microphone 2', isDefault: false },
      ],
    },
    {
      name: 'no "default" id: the first is marked',
      devices: [mic('x', 'USB Mic'), mic('y', 'Headset')],
      expected: [
        { deviceId: 'x', label: 'USB Mic', isDefault: true },
        { deviceId: 'y', label: 'Headset', isDefault: false },
      ],
    },
    {
      name: '"default" third: both it and the first are marked',
      devices: [mic('x', 'USB Mic'), mic('y', 'Headset'), mic('default', 'Default - USB Mic')],
      expected: [
        { deviceId: 'x', label: 'USB Mic', isDefault: true },
        { deviceId: 'y', label: 'Headset', isDefault: false },
        { deviceId: 'default', label: 'Default - USB Mic', isDefault: true },
      ],
    },
    { name: 'an empty list', devices: [], expected: [] },
  ])('$name', ({ devices, expected }) => {
    expect(microphoneEntries(devices)).toEqual(expected);
  });
});

/** A scripted engine: its devices can be changed and a "devicechange" fired, as a plugged-out microphone does. */
function scriptedDevices(initial: MediaDeviceLike[], access: 'granted' | 'refused' = 'granted') {
  let devices = initial;
  const listeners = new Set<() => void>();
  const stopped: string[] = [];
  const engine = {
    getUserMedia: vi.fn(async () => {
      if (access === 'refused') throw new DOMException('Permission denied', 'NotAllowedError');
      return { getTracks: () => [{ stop: () => stopped.push('track') }] };
    }),
    enumerateDevices: vi.fn(async () =>
      access === 'granted' ? devices : devices.map((d) => ({ ...d, label: '' })),
    ),
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: engine });
  return {
    engine,
    stopped,
    listeners,
    change(next: MediaDeviceLike[]) {
      devices = next;
      for (const listener of [...listeners]) listener();
    },
  };
}

let h: Harness | null = null;
let undo = () => {};
beforeEach(() => {
  undo = registerDeviceAndAccountSettingsPages();
  setHostBridge({
    invoke: async <T,>(command: string) => {
      if (command === 'get_hardware_info') return { cpuCores: 8, gpuAvailable: false, gpuBackend: 'CPU only' } as T;
      throw new Error(`unexpected ${command}`);
    },
  });
});
afterEach(() => {
  h?.view.unmount();
  h = null;
  undo();
  setHostBridge(null);
  vi.restoreAllMocks();
});

async function settle() {
  for (let i = 0; i < 5; i += 1) await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}
async function openRecording(initial?: Parameters<typeof mountSettings>[0]) {
  h = mountSettings(initial);
  const button = h
    .all('.settings-nav-item')
    .find((b) => b.querySelector('.settings-nav-label')?.textContent === 'Recording & Audio');
  act(() => button!.click());
  await settle();
  return h;
}
const micSelect = () => h!.row('Microphone').querySelector('select')!;
const optionTexts = (select: HTMLSelectElement) =>
  [...select.options].map((o) => `${o.textContent}${o.disabled ? ' [disabled]' : ''}`);

describe('Recording & Audio page', () => {
  test('lists the microphones after asking for access once and stopping what it got', async () => {
    const script = scriptedDevices([mic('default', 'Default'), mic('usb', 'USB Mic')]);
    await openRecording();
    expect(script.engine.getUserMedia).toHaveBeenCalledTimes(1);
    expect(script.stopped).toEqual(['track']);
    expect(optionTexts(micSelect())).toEqual(['System Default', 'Default (default)', 'USB Mic']);
    expect(h!.row('Microphone').querySelector('.setting-row-desc')).toBeNull();
  });

  test('refused access: the names are withheld and no error shows', async () => {
    scriptedDevices([mic('a'), mic('b')], 'refused');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openRecording();
    expect(optionTexts(micSelect())).toEqual(['System Default', 'Microphone 1 (default)', 'Microphone 2']);
    expect(errors).not.toHaveBeenCalled();
  });

  test('a failed enumeration offers only "System Default" and says why on the console', async () => {
    const script = scriptedDevices([]);
    script.engine.enumerateDevices.mockRejectedValue(new Error('no engine'));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openRecording();
    expect(optionTexts(micSelect())).toEqual(['System Default']);
    expect(errors).toHaveBeenCalledWith('Failed to enumerate audio devices:', expect.any(Error));
  });

  test('an unplugged microphone leaves the list at once; its stored id stays and shows as disconnected', async () => {
    const script = scriptedDevices([mic('builtin', 'Built-in'), mic('usb', 'USB Mic')]);
    await openRecording((p) => (p.recording.inputDeviceId = 'usb'));
    expect(micSelect().value).toBe('usb');
    act(() => script.change([mic('builtin', 'Built-in')]));
    await settle();
    expect(optionTexts(micSelect())).toEqual([
      'System Default',
      'Built-in (default)',
      'Disconnected microphone [disabled]',
    ]);
    expect(micSelect().value).toBe('usb');
    expect(h!.store.getSnapshot().recording.inputDeviceId).toBe('usb');
    // Plugged in again, it is a plain choice again.
    act(() => script.change([mic('builtin', 'Built-in'), mic('usb', 'USB Mic')]));
    await settle();
    expect(optionTexts(micSelect())).toEqual(['System Default', 'Built-in (default)', 'USB Mic']);
  });

  test('while the list loads the row says so, and a stored id is not yet called disconnected', async () => {
    const script = scriptedDevices([mic('usb', 'USB Mic')]);
    let answer: (devices: MediaDeviceLike[]) => void = () => {};
    script.engine.enumerateDevices.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await openRecording((p) => (p.recording.inputDeviceId = 'usb'));
    expect(h!.row('Microphone').querySelector('.setting-row-desc')?.textContent).toBe('Loading devices…');
    expect(optionTexts(micSelect())).toEqual(['System Default', 'Loading devices… [disabled]']);
    act(() => answer([mic('usb', 'USB Mic')]));
    await settle();
    expect(h!.row('Microphone').querySelector('.setting-row-desc')).toBeNull();
    expect(optionTexts(micSelect())).toEqual(['System Default', 'USB Mic (default)']);
    expect(micSelect().value).toBe('usb');
  });

  test('leaving the page removes its device listener', async () => {
    const script = scriptedDevices([mic('a', 'A')]);
    await openRecording();
    expect(script.listeners.size).toBe(1);
    const general = h!
      .all('.settings-nav-item')
      .find((b) => b.querySelector('.settings-nav-label')?.textContent === 'General');
    act(() => general!.click());
    expect(script.listeners.size).toBe(0);
  });

  test('the hardware row reads the host; a failure leaves no row and a console message', async () => {
    scriptedDevices([]);
    await openRecording();
    expect(h!.q('.settings-hardware-row .settings-row-label')?.textContent).toBe('CPU Only');
    expect(h!.q('.settings-hardware-row .settings-row-desc')?.textContent).toBe(
      '8 CPU cores available. No GPU acceleration detected. Transcription runs on CPU.',
    );
    h!.view.unmount();
    setHostBridge({ invoke: () => Promise.reject(new Error('host gone')) });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openRecording();
    expect(h!.q('.settings-hardware-row')).toBeNull();
    expect(errors).toHaveBeenCalledWith('Failed to get hardware info:', expect.any(Error));
  });

  test('an answer of another shape counts as a failure', async () => {
    scriptedDevices([]);
    setHostBridge({ invoke: async <T,>() => ({ cpuCores: 'eight' }) as T });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openRecording();
    expect(h!.q('.settings-hardware-row')).toBeNull();
    expect(errors).toHaveBeenCalledWith('Failed to get hardware info:', expect.any(Error));
  });

  test('"Local Whisper Models" shows only while a model manager is registered', async () => {
    scriptedDevices([]);
    await openRecording();
    const models = () =>
      h!.all('.settings-row-label').find((label) => label.textContent === 'Local Whisper Models');
    expect(models()).toBeUndefined();
    let take = () => {};
    act(() => {
      take = registerModelDownloader(() => <div className="test-model-manager">models</div>);
    });
    expect(models()).toBeDefined();
    expect(h!.q('.settings-models-row .test-model-manager')).not.toBeNull();
    act(() => take());
    expect(models()).toBeUndefined();
  });
});

describe('Silero tuning panel', () => {
  let view: Rendered | null = null;
  afterEach(() => {
    view?.unmount();
    view = null;
  });
  function panel(silero: Partial<SileroTuning>, enabled = true) {
    const onChange = vi.fn();
    view = render(<SileroTuningPanel silero={silero} enabled={enabled} onChange={onChange} />);
    const $ = <T extends HTMLElement>(s: string) => view!.container.querySelector<T>(s)!;
    const sliders = () => [...view!.container.querySelectorAll<HTMLInputElement>('input[type="range"]')];
    const slider = (label: string) =>
      [...view!.container.querySelectorAll('.setting-row')]
        .find((row) => row.querySelector('.setting-row-label')?.textContent === label)!
        .querySelector<HTMLInputElement>('input')!;
    const move = (label: string, value: number) =>
      act(() => {
        const input = slider(label);
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, String(value));
        input.dispatchEvent(new Event('change', { bubbles: true }));
      });
    return { onChange, $, sliders, slider, move, hint: () => $('.settings-advanced-tuning-hint').textContent };
  }

  test('with the energy engine: "Silero engine required", everything disabled, the stored values kept', () => {
    const stored = { ...DEFAULT_SILERO, minSilenceMs: 900 };
    const p = panel(stored, false);
    expect(p.hint()).toBe('Silero engine required');
    expect(p.sliders().map((s) => s.disabled)).toEqual(Array(8).fill(true));
    expect(p.$<HTMLButtonElement>('.settings-advanced-tuning-reset').disabled).toBe(true);
    expect(p.slider('Min silence (ms)').value).toBe('900');
    expect([...view!.container.querySelectorAll('.setting-row')].every((r) => r.classList.contains('muted'))).toBe(
      true,
    );
  });

  test('one slider moved and back: "customised", then "defaults"', () => {
    const { onChange, move, hint } = panel(DEFAULT_SILERO);
    expect(hint()).toBe('defaults');
    move('Min speech (ms)', 150);
    const moved = onChange.mock.calls[0]![0] as SileroTuning;
    expect(moved).toEqual({ ...DEFAULT_SILERO, minSpeechMs: 150 });
    view!.rerender(<SileroTuningPanel silero={moved} enabled onChange={onChange} />);
    expect(hint()).toBe('customised');
    expect(view!.container.querySelector<HTMLButtonElement>('.settings-advanced-tuning-reset')!.disabled).toBe(false);
    move('Min speech (ms)', 100);
    const back = onChange.mock.calls[1]![0] as SileroTuning;
    view!.rerender(<SileroTuningPanel silero={back} enabled onChange={onChange} />);
    expect(hint()).toBe('defaults');
  });

  test('a stored object lacking fields shows their defaults as "customised"; the first change stores all eight', () => {
    const { onChange, move, hint, slider } = panel({ enterThreshold: 0.6 });
    expect(hint()).toBe('customised');
    expect(slider('Max speech (ms)').value).toBe('15000');
    expect(slider('Max speech (ms)').parentElement!.textContent).toBe('15.0 s');
    move('Partial cadence (ms)', 900);
    expect(onChange).toHaveBeenCalledWith({ ...DEFAULT_SILERO, enterThreshold: 0.6, partialMs: 900 });
  });

  test.each([
    { name: 'enter lowered onto exit: exit follows below it', start: {}, move: ['Enter threshold', 0.4], enter: 0.4, exit: 0.35 },
    {
      name: 'enter lowered under exit',
      start: { enterThreshold: 0.55, exitThreshold: 0.5 },
      move: ['Enter threshold', 0.45],
      enter: 0.45,
      exit: 0.4,
    },
    { name: 'exit raised past enter stops below it', start: { enterThreshold: 0.45 }, move: ['Exit threshold', 0.5], enter: 0.45, exit: 0.4 },
    { name: 'enter raised leaves exit alone', start: {}, move: ['Enter threshold', 0.7], enter: 0.7, exit: 0.35 },
  ] as const)('$name', ({ start, move: [label, value], enter, exit }) => {
    const p = panel({ ...DEFAULT_SILERO, ...start });
    p.move(label, value);
    const stored = p.onChange.mock.calls[0]![0] as SileroTuning;
    expect([stored.enterThreshold, stored.exitThreshold]).toEqual([enter, exit]);
  });

  test('"Reset to defaults" hands back a copy of the defaults', () => {
    const p = panel({ ...DEFAULT_SILERO, preRollMs: 300 });
    act(() => p.$<HTMLButtonElement>('.settings-advanced-tuning-reset').click());
    const reset = p.onChange.mock.calls[0]![0] as SileroTuning;
    expect(reset).toEqual(DEFAULT_SILERO);
    expect(reset).not.toBe(DEFAULT_SILERO);
  });
});

test('the page stores a tuning change as the whole object under recording.silero', async () => {
  scriptedDevices([]);
  await openRecording((p) => (p.recording.silero = { exitThreshold: 0.3 }));
  const row = h!
    .all('.settings-advanced-tuning .setting-row')
    .find((r) => r.querySelector('.setting-row-label')?.textContent === 'Min silence (ms)')!;
  const input = row.querySelector('input')!;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '800');
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
  expect(h!.store.getSnapshot().recording.silero).toEqual({
    ...defaultPreferences().recording.silero,
    exitThreshold: 0.3,
    minSilenceMs: 800,
  });
});
