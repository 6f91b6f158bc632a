// @vitest-environment happy-dom
import { act, Profiler, useLayoutEffect } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from './host-bridge';
import session from './test-data/jfk-tiny-en.events.json';
import { TRANSCRIPTION_EVENT } from './native-transcriber';
import {
  COMMAND_PREVIEW_MS,
  SILERO_FALLBACK_NOTICE,
  useDictation,
  type UseDictationOptions,
  type UseDictationResult,
} from './use-dictation';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const SESSION = session as Record<string, unknown>[];
const [READY, LISTENING] = SESSION;
const UTTERANCE = SESSION.slice(2, 10);
const finalWith = (text: string) => ({ ...SESSION[9], text });
const partialWith = (text: string) => ({ ...SESSION[5], text });

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

/** A host that behaves like the real one: stateChange events from the commands, the flush final on stop. */
function host(flush: unknown[] = []): FakeHostBridge {
  const bridge: FakeHostBridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] })
    .answer('whisper_initialize', () => bridge.emit(TRANSCRIPTION_EVENT, READY))
    .answer('whisper_start', () => bridge.emit(TRANSCRIPTION_EVENT, LISTENING))
    .answer('whisper_stop', () => bridge.replay(TRANSCRIPTION_EVENT, [...flush, READY]));
  return bridge;
}

let root: Root | null = null;
let hook!: UseDictationResult;

function Probe(props: UseDictationOptions) {
  const result = useDictation(props);
  useLayoutEffect(() => {
    hook = result;
  });
  return null;
}

function mount(bridge: FakeHostBridge, options: UseDictationOptions) {
  root = createRoot(document.createElement('div'));
  const render = (next: UseDictationOptions) =>
    act(() =>
      root!.render(
        <HostBridgeProvider bridge={bridge}>
          <Probe {...next} />
        </HostBridgeProvider>,
      ),
    );
  render(options);
  return render;
}

const send = (bridge: FakeHostBridge, ...payloads: unknown[]) =>
  act(() => bridge.replay(TRANSCRIPTION_EVENT, payloads));

function handlers() {
  return { onTextReady: vi.fn(), onScratch: vi.fn(), onBackspace: vi.fn() };
}

beforeEach(() => vi.spyOn(console, 'debug').mockImplementation(() => {}));

afterEach(() => {
  if (root !== null) act(() => root!.unmount());
  root = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const configSent = (bridge: FakeHostBridge) =>
  bridge.invokes.find((i) => i.command === 'whisper_initialize')?.args?.config as Record<string, unknown>;

describe('the configuration sent', () => {
  test.each([
    {
      what: 'energy with the overlay asked for',
      options: { vadEngine: 'energy', debugOverlay: true, silero: { minSilenceMs: 900 } },
      expected: { partialEmitIntervalMs: 1500, silenceThresholdMs: 1800 },
      absent: ['silero', 'debugOverlay'],
    },
    {
      what: 'silero with minSilenceMs 900 and partialMs null',
      options: { vadEngine: 'silero', silero: { minSilenceMs: 900, partialMs: null } },
      expected: { partialEmitIntervalMs: 800, silenceThresholdMs: 900, vadEngine: 'silero' },
      absent: ['debugOverlay'],
    },
    {
      what: 'language auto and model small',
      options: { language: 'auto', whisperModel: 'small' },
      expected: { language: 'en', modelSize: 'tiny.en', vadEngine: 'energy' },
      absent: ['silero', 'deviceId', 'modelPath', 'sileroModelPath'],
    },
  ] as const)('$what', async ({ options, expected, absent }) => {
    const bridge = host();
    mount(bridge, { ...options, enabled: true } as UseDictationOptions);
    await act(() => hook.start());
    expect(configSent(bridge)).toMatchObject(expected);
    for (const key of absent) expect(configSent(bridge)).not.toHaveProperty(key);
  });

  test('base.en is used only when its file is listed', async () => {
    const bridge = host().replaceAnswers('get_available_models', {
      value: [{ name: 'ggml-base.en.bin', size_bytes: 1, path: '/m' }],
    });
    mount(bridge, { whisperModel: 'base.en' });
    await act(() => hook.start());
    expect(configSent(bridge).modelSize).toBe('base.en');
  });
});

describe('the detector the host listens with', () => {
  const fallback = { vadEngine: 'energy', vadFallback: 'no Silero model file is available' };
  test.each([
    { what: 'Silero fell back', vadEngine: 'silero', status: fallback, notice: true },
    {
      what: 'Silero loaded',
      vadEngine: 'silero',
      status: { vadEngine: 'silero', vadFallback: null },
      notice: false,
    },
    { what: 'an unreadable answer', vadEngine: 'silero', status: { vadEngine: 7 }, notice: false },
    { what: 'energy asked (never asked)', vadEngine: 'energy', status: fallback, notice: false },
  ] as const)('$what', async ({ vadEngine, status, notice }) => {
    const bridge = host().answer('whisper_status', { value: status });
    mount(bridge, { vadEngine });
    await act(() => hook.start());
    expect(hook.isActive).toBe(true);
    expect(hook.notice).toBe(notice ? SILERO_FALLBACK_NOTICE : null);
    expect(bridge.commands().includes('whisper_status')).toBe(vadEngine === 'silero');
  });

  test('the fallback is told once, and a host that cannot tell changes nothing', async () => {
    const bridge = host().answer('whisper_status', { value: fallback });
    mount(bridge, { vadEngine: 'silero' });
    await act(() => hook.start());
    act(() => hook.dismissNotice());
    await act(() => hook.stop());
    await act(() => hook.start());
    expect(hook.notice).toBeNull();
    expect(bridge.commands().filter((c) => c === 'whisper_status')).toHaveLength(1);

    act(() => root!.unmount());
    root = null;
    const older = host().answer('whisper_status', { reject: 'Command whisper_status not found' });
    mount(older, { vadEngine: 'silero' });
    await act(() => hook.start());
    expect(hook).toMatchObject({ isActive: true, notice: null, error: null });
  });
});

test('a session: partial text shows cleaned, a final lands through onTextReady and clears it', async () => {
  const bridge = host();
  const h = handlers();
  mount(bridge, { enabled: true, ...h });
  expect(hook.state).toBe('idle');
  await act(() => hook.start());
  expect(hook.isActive).toBe(true);
  expect(hook.state).toBe('listening');
  expect(bridge.commands()).toEqual(['whisper_initialize', 'whisper_start']);

  send(bridge, partialWith(' (Music)  and so my  '));
  expect(hook.partialText).toBe('and so my');
  send(bridge, finalWith('And so, my fellow Americans, comma ask not'));
  expect(hook.partialText).toBe('');
  expect(h.onTextReady).toHaveBeenCalledWith('And so, my fellow Americans, ask not');
  expect(hook.lastCommands).toHaveLength(1);

  await act(() => hook.stop());
  expect(hook).toMatchObject({ isActive: false, state: 'idle', partialText: '' });
  expect(bridge.commands()).toEqual([
    'whisper_initialize',
    'whisper_start',
    'whisper_stop',
    'whisper_dispose',
  ]);
});

test('"scratch that" calls onScratch once, inserts nothing and shows its command for 1500 ms', async () => {
  vi.useFakeTimers();
  const bridge = host();
  const h = handlers();
  mount(bridge, h);
  await act(() => hook.start());
  send(bridge, finalWith('scratch that'));
  expect(h.onScratch).toHaveBeenCalledTimes(1);
  expect(h.onTextReady).not.toHaveBeenCalled();
  expect(hook.lastCommands.map((c) => c.trigger)).toEqual(['scratch that']);

  act(() => vi.advanceTimersByTime(1000));
  send(bridge, finalWith('delete that'));
  expect(h.onBackspace).toHaveBeenCalledWith(1);
  act(() => vi.advanceTimersByTime(COMMAND_PREVIEW_MS - 1));
  expect(hook.lastCommands.map((c) => c.trigger)).toEqual(['delete that']);
  act(() => vi.advanceTimersByTime(1));
  expect(hook.lastCommands).toEqual([]);
});

test('actions run before the text of the same final', async () => {
  const bridge = host();
  const calls: string[] = [];
  mount(bridge, { onScratch: () => calls.push('scratch'), onTextReady: (t) => calls.push(t) });
  await act(() => hook.start());
  send(bridge, finalWith('hello world scratch that'));
  expect(calls).toEqual(['scratch', 'hello world']);
});

test.each([
  ['the prompt echoed', "Okay, here's the next part."],
  ['markers only', '[BLANK_AUDIO]'],
  ['nothing heard', ''],
])('%s does nothing and clears the partial text', async (_what, text) => {
  const bridge = host();
  const h = handlers();
  mount(bridge, h);
  await act(() => hook.start());
  send(bridge, partialWith('okay here'));
  send(bridge, finalWith(text));
  expect(hook.partialText).toBe('');
  expect(h.onTextReady).not.toHaveBeenCalled();
  expect(h.onScratch).not.toHaveBeenCalled();
  expect(hook.lastCommands).toEqual([]);
});

test('commands off keeps the words', async () => {
  const bridge = host();
  const h = handlers();
  const render = mount(bridge, h);
  await act(() => hook.start());
  render({ ...h, enableVoiceCommands: false });
  send(bridge, finalWith('comma'));
  expect(h.onTextReady).toHaveBeenCalledWith('comma');
});

test('the latest handlers passed apply, not those at start', async () => {
  const bridge = host();
  const first = handlers();
  const second = handlers();
  const render = mount(bridge, first);
  await act(() => hook.start());
  render(second);
  send(bridge, finalWith('hi'));
  expect(first.onTextReady).not.toHaveBeenCalled();
  expect(second.onTextReady).toHaveBeenCalledWith('hi');
});

test('stop waits for whisper_stop, whose flush final still lands, before disposing', async () => {
  const gate = deferred();
  const bridge = host();
  bridge.replaceAnswers('whisper_stop', async () => {
    await gate.promise;
    bridge.replay(TRANSCRIPTION_EVENT, [finalWith('last words'), READY]);
  });
  const h = handlers();
  mount(bridge, h);
  await act(() => hook.start());
  let stopped: Promise<void> | undefined;
  act(() => void (stopped = hook.stop()));
  await act(async () => {
    await Promise.resolve();
  });
  expect(bridge.commands()).not.toContain('whisper_dispose');
  // Stopping shows until the last text is in.
  expect(hook).toMatchObject({ isActive: true, isStopping: true });
  await act(async () => {
    gate.resolve();
    await stopped;
  });
  expect(h.onTextReady).toHaveBeenCalledWith('last words');
  expect(hook).toMatchObject({ isActive: false, isStopping: false });
  expect(bridge.commands().slice(-2)).toEqual(['whisper_stop', 'whisper_dispose']);
  expect(hook.state).toBe('idle');
});

test('the input level reaches its listeners without rendering, and falls to 0 at Stop', async () => {
  const bridge = host();
  let renders = 0;
  root = createRoot(document.createElement('div'));
  act(() =>
    root!.render(
      <HostBridgeProvider bridge={bridge}>
        <Profiler id="dictation" onRender={() => (renders += 1)}>
          <Probe {...handlers()} />
        </Profiler>
      </HostBridgeProvider>,
    ),
  );
  await act(() => hook.start());
  const levels: number[] = [];
  const unsubscribe = hook.subscribeLevel((level) => levels.push(level));
  const before = renders;
  act(() => {
    for (const level of [0.1, 0.4])
      bridge.emit(TRANSCRIPTION_EVENT, { kind: 'inputLevel', level, timestamp: 1 });
  });
  expect(levels).toEqual([0.1, 0.4]);
  expect(renders).toBe(before);
  await act(() => hook.stop());
  expect(levels.at(-1)).toBe(0);
  unsubscribe();
  await act(() => hook.start());
  act(() => bridge.emit(TRANSCRIPTION_EVENT, { kind: 'inputLevel', level: 0.9, timestamp: 2 }));
  expect(levels.at(-1)).toBe(0);
});

test('a song change stops dictation, and the flush final of the old song is dropped', async () => {
  const bridge = host([finalWith('words for the first song')]);
  const h = handlers();
  const render = mount(bridge, { ...h, songId: 'song-a' });
  await act(() => hook.start());
  await act(async () => {
    render({ ...h, songId: 'song-b' });
    await Promise.resolve();
  });
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
  expect(bridge.commands()).toContain('whisper_dispose');
  expect(h.onTextReady).not.toHaveBeenCalled();
  expect(hook.isActive).toBe(false);
});

test('a rejected whisper_initialize shows its text unchanged, disposes, and the next start is clean', async () => {
  const bridge = host();
  bridge.replaceAnswers('whisper_initialize', { reject: 'No whisper models found in /data/models' }, () =>
    bridge.emit(TRANSCRIPTION_EVENT, READY),
  );
  mount(bridge, {});
  await act(() => hook.start());
  expect(hook.error).toBe('No whisper models found in /data/models');
  expect(hook.isActive).toBe(false);
  expect(bridge.commands()).toEqual(['whisper_initialize', 'whisper_dispose']);

  await act(() => hook.start());
  expect(hook.error).toBeNull();
  expect(hook.isActive).toBe(true);
});

test('an unrecoverable error event stops dictation and keeps the state "error"; a recoverable one changes nothing', async () => {
  const bridge = host();
  mount(bridge, {});
  await act(() => hook.start());
  send(bridge, {
    kind: 'error',
    code: 'inference_failed',
    message: 'whisper_full failed',
    recoverable: true,
  });
  expect(hook).toMatchObject({ isActive: true, error: null, state: 'listening' });

  send(bridge, {
    kind: 'error',
    code: 'inference_failed',
    message: 'Whisper context lock poisoned',
    recoverable: false,
  });
  expect(hook).toMatchObject({ isActive: false, error: 'Whisper context lock poisoned', state: 'error' });
  await act(async () => {});
  expect(bridge.commands()).toContain('whisper_dispose');
  send(bridge, finalWith('too late'));

  await act(() => hook.start());
  expect(hook).toMatchObject({ isActive: true, error: null, state: 'listening' });
});

test('a second start while the first initialises is ignored', async () => {
  const gate = deferred();
  const bridge = host();
  bridge.replaceAnswers('whisper_initialize', async () => {
    await gate.promise;
    bridge.emit(TRANSCRIPTION_EVENT, READY);
  });
  mount(bridge, {});
  let first: Promise<void> | undefined;
  act(() => void (first = hook.start()));
  await act(() => hook.start());
  await act(async () => {
    gate.resolve();
    await first;
  });
  expect(bridge.commands().filter((c) => c === 'whisper_initialize')).toHaveLength(1);
  expect(hook.isActive).toBe(true);
});

test('enabled turning false stops a running session; start while disabled does nothing', async () => {
  const bridge = host();
  const render = mount(bridge, { enabled: true });
  await act(() => hook.start());
  await act(async () => render({ enabled: false }));
  expect(hook.isActive).toBe(false);
  expect(bridge.commands()).toContain('whisper_dispose');
  const before = bridge.invokes.length;
  await act(() => hook.start());
  expect(bridge.invokes.length).toBe(before);
});

describe('diagnostics', () => {
  test('with the overlay and Silero, the last sample and the boundaries, newest first, at most 8', async () => {
    const bridge = host();
    mount(bridge, { vadEngine: 'silero', debugOverlay: true });
    await act(() => hook.start());
    send(bridge, ...UTTERANCE);
    expect(hook.latestDiagnostic).toMatchObject({ pSpeech: 0.4, state: 'trailing_silence' });
    expect(hook.recentBoundaries.map((b) => b.type)).toEqual(['speech_end', 'speech_start']);
    for (let i = 0; i < 5; i += 1) send(bridge, SESSION[3], SESSION[8]);
    expect(hook.recentBoundaries).toHaveLength(8);
    expect(hook.recentBoundaries[0]?.type).toBe('speech_end');
  });

  test.each([
    ['energy', { vadEngine: 'energy', debugOverlay: true }],
    ['the overlay off', { vadEngine: 'silero', debugOverlay: false }],
  ] as const)('nothing is collected with %s', async (_what, options) => {
    const bridge = host();
    mount(bridge, options);
    await act(() => hook.start());
    send(bridge, ...UTTERANCE);
    expect(hook.latestDiagnostic).toBeNull();
    expect(hook.recentBoundaries).toEqual([]);
  });
});

test('unmounting disposes the session', async () => {
  const bridge = host();
  mount(bridge, {});
  await act(() => hook.start());
  act(() => root!.unmount());
  root = null;
  await Promise.resolve();
  expect(bridge.commands()).toContain('whisper_dispose');
  expect(bridge.listenerCount(TRANSCRIPTION_EVENT)).toBe(0);
});
