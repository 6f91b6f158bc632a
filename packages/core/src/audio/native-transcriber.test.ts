import { readFileSync } from 'node:fs';

import { afterEach, describe, expect, test, vi } from 'vitest';

import { buildWhisperConfig } from './dictation-config';
import { FakeHostBridge } from './host-bridge';
import { NativeTranscriber, TRANSCRIPTION_EVENT, type TranscriberEvents } from './native-transcriber';

const readEvents = (name: string): unknown[] =>
  JSON.parse(readFileSync(new URL(`./test-data/${name}`, import.meta.url), 'utf8')) as unknown[];

const SESSION = readEvents('jfk-tiny-en.events.json');
const RECORDED = readEvents('jfk-recorded.events.json');

const CONFIG = buildWhisperConfig('tiny.en', { vadEngine: 'silero', debugOverlay: true });

type Seen = { [K in keyof TranscriberEvents]: TranscriberEvents[K][] };

function watch(client: NativeTranscriber): Seen {
  const seen: Seen = { data: [], error: [], stateChange: [] };
  client.on('data', (e) => seen.data.push(e));
  client.on('error', (e) => seen.error.push(e));
  client.on('stateChange', (s) => seen.stateChange.push(s));
  return seen;
}

/** A host whose commands emit their stateChange before answering, as the real one does. */
function sessionHost(session: unknown[] = SESSION): FakeHostBridge {
  const bridge: FakeHostBridge = new FakeHostBridge()
    .answer('whisper_initialize', () => bridge.emit(TRANSCRIPTION_EVENT, session[0]))
    .answer('whisper_start', () => bridge.emit(TRANSCRIPTION_EVENT, session[1]))
    .answer('whisper_stop', () => bridge.replay(TRANSCRIPTION_EVENT, session.slice(2)));
  return bridge;
}

/** The page's kind and field names for each kind of host payload. */
const PAGE_NAMES: Record<string, Record<string, string>> = {
  sileroDiagnostic: {
    kind: 'vadDiagnostic',
    p_speech: 'pSpeech',
    state: 'state',
    vad_engine: 'vadEngine',
    timestamp: 'timestamp',
  },
  inputLevel: { kind: 'level', level: 'level', timestamp: 'timestamp' },
  vadEvent: {
    kind: 'vad',
    event_type: 'type',
    timestamp: 'timestamp',
    confidence: 'confidence',
    vad_engine: 'vadEngine',
  },
  partial: {
    kind: 'partial',
    text: 'text',
    segment_id: 'segmentId',
    audio_start_ms: 'audioStartMs',
    audio_end_ms: 'audioEndMs',
  },
  final: {
    kind: 'final',
    text: 'text',
    segments: 'segments',
    confidence: 'confidence',
    audio_start_ms: 'audioStartMs',
    audio_end_ms: 'audioEndMs',
    processing_ms: 'processingMs',
  },
};

/** A host payload under the page's names (the files' finals carry no segments). */
function asPageEvent(payload: unknown): Record<string, unknown> {
  const fields = payload as Record<string, unknown>;
  const names = PAGE_NAMES[String(fields.kind)] ?? {};
  return Object.fromEntries(
    Object.entries(fields).map(([key, value]) =>
      key === 'kind' ? ['kind', names.kind] : [names[key] ?? key, value],
    ),
  );
}

afterEach(() => vi.restoreAllMocks());

describe('a recorded session', () => {
  // The first was written by hand after the host's encoder; the second was recorded from the host on jfk.wav.
  test.each([
    ['jfk-tiny-en', SESSION],
    ['jfk-recorded', RECORDED],
  ])(
    '%s: the "ready" sent inside whisper_initialize is seen, and every kind arrives camelCased',
    async (_name, session) => {
      const bridge = sessionHost(session);
      const client = new NativeTranscriber(bridge);
      const seen = watch(client);

      await client.initialize(CONFIG);
      expect(client.state).toBe('ready');
      expect(bridge.invokes[0]).toEqual({ command: 'whisper_initialize', args: { config: CONFIG } });
      await client.start();
      expect(client.state).toBe('listening');
      await client.stop();

      expect(seen.stateChange).toEqual(['initializing', 'ready', 'listening', 'ready']);
      expect(seen.error).toEqual([]);
      const data = session.slice(2, -1);
      expect(data.length).toBeGreaterThan(0);
      expect(seen.data).toEqual(data.map(asPageEvent));
      expect(bridge.commands()).toEqual(['whisper_initialize', 'whisper_start', 'whisper_stop']);
    },
  );

  test('final segments are copied field by field, non-finite floats arriving as null', () => {
    const client = new NativeTranscriber(new FakeHostBridge());
    const seen = watch(client);
    client.handleNativeEvent({
      ...(SESSION[9] as object),
      text: 'And so my fellow Americans',
      segments: [
        { text: 'And so my fellow Americans', startTime: 0.0, endTime: 2.5, confidence: null, extra: 1 },
      ],
      confidence: null,
    });
    expect(seen.data[0]).toMatchObject({
      text: 'And so my fellow Americans',
      segments: [{ text: 'And so my fellow Americans', startTime: 0, endTime: 2.5, confidence: null }],
      confidence: null,
    });
  });
});

test('input levels arrive as levels between 0 and 1, an unwritable one as silence', () => {
  const client = new NativeTranscriber(new FakeHostBridge());
  const seen = watch(client);
  for (const level of [0.25, null, 1.5, -0.1])
    client.handleNativeEvent({ kind: 'inputLevel', level, timestamp: 9 });
  expect(seen.data).toEqual([0.25, 0, 1, 0].map((level) => ({ kind: 'level', level, timestamp: 9 })));
});

test('a second initialize while the first runs is refused with the current state', async () => {
  const bridge = new FakeHostBridge().answer('whisper_initialize', () => new Promise(() => {}));
  const client = new NativeTranscriber(bridge);
  void client.initialize(CONFIG);
  await expect(client.initialize(CONFIG)).rejects.toThrow("Cannot initialize from state 'initializing'");
});

test('a rejected whisper_initialize passes its text on and leaves the client initializing', async () => {
  const bridge = new FakeHostBridge().answer(
    'whisper_initialize',
    {
      reject: 'No whisper models found in /m',
    },
    { value: null },
  );
  const client = new NativeTranscriber(bridge);
  await expect(client.initialize(CONFIG)).rejects.toBe('No whisper models found in /m');
  expect(client.state).toBe('initializing');
  await client.dispose();
  expect(client.state).toBe('idle');
  await expect(client.initialize(CONFIG)).resolves.toBeUndefined();
});

test('start and stop pass rejections on', async () => {
  const bridge = new FakeHostBridge()
    .answer('whisper_start', { reject: 'Whisper not initialized. Call whisper_initialize first.' })
    .answer('whisper_stop', { reject: 'Failed to stop transcription drain task: boom' });
  const client = new NativeTranscriber(bridge);
  await expect(client.start()).rejects.toBe('Whisper not initialized. Call whisper_initialize first.');
  await expect(client.stop()).rejects.toBe('Failed to stop transcription drain task: boom');
});

describe('error events', () => {
  test.each([
    [true, 'ready'],
    [false, 'error'],
  ])('recoverable %s leaves the state %s', async (recoverable, state) => {
    const bridge = sessionHost();
    const client = new NativeTranscriber(bridge);
    await client.initialize(CONFIG);
    const seen = watch(client);
    const error = { code: 'inference_failed', message: 'Whisper context lock poisoned', recoverable };
    bridge.emit(TRANSCRIPTION_EVENT, { kind: 'error', ...error });
    expect(seen.error).toEqual([error]);
    expect(client.state).toBe(state);
    expect(seen.stateChange).toEqual(recoverable ? [] : ['error']);
  });
});

test.each([
  ['no payload', null],
  ['a text', 'final'],
  ['an unknown kind', { kind: 'progress', value: 1 }],
  ['a final without its times', { kind: 'final', text: 'hi', segments: [], confidence: 0.5 }],
  [
    'a partial with a numeric text',
    { kind: 'partial', text: 5, segment_id: 'x', audio_start_ms: 1, audio_end_ms: 2 },
  ],
  [
    'a camelCased vadEvent',
    { kind: 'vadEvent', eventType: 'speech_start', timestamp: 1, confidence: 1, vadEngine: 'energy' },
  ],
  ['an error without recoverable', { kind: 'error', code: 'inference_failed', message: 'x' }],
  ['a state that is no text', { kind: 'stateChange', state: 1 }],
  ['a level without its time', { kind: 'inputLevel', level: 0.5 }],
])('%s is ignored', (_what, payload) => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const client = new NativeTranscriber(new FakeHostBridge());
  const seen = watch(client);
  client.handleNativeEvent(payload);
  expect(seen).toEqual({ data: [], error: [], stateChange: [] });
  expect(client.state).toBe('idle');
});

test('a state the page does not know is taken over; a repeated state is not announced', () => {
  const client = new NativeTranscriber(new FakeHostBridge());
  const seen = watch(client);
  client.handleNativeEvent({ kind: 'stateChange', state: 'paused' });
  client.handleNativeEvent({ kind: 'stateChange', state: 'paused' });
  expect(client.state).toBe('paused');
  expect(seen.stateChange).toEqual(['paused']);
});

test('a handler registered twice runs once, in registration order, and off removes it', () => {
  const client = new NativeTranscriber(new FakeHostBridge());
  const calls: string[] = [];
  const first = () => calls.push('first');
  const second = () => calls.push('second');
  client.on('stateChange', first);
  client.on('stateChange', second);
  client.on('stateChange', first);
  client.setStateLocal('ready');
  client.off('stateChange', first);
  client.setStateLocal('listening');
  expect(calls).toEqual(['first', 'second', 'second']);
});

test('dispose ignores a failing whisper_dispose, unsubscribes, and drops later events silently', async () => {
  const bridge = sessionHost().answer('whisper_dispose', { reject: 'gone' });
  const client = new NativeTranscriber(bridge);
  await client.initialize(CONFIG);
  const seen = watch(client);
  await expect(client.dispose()).resolves.toBeUndefined();
  expect(bridge.listenerCount(TRANSCRIPTION_EVENT)).toBe(0);
  expect(client.state).toBe('idle');
  client.handleNativeEvent(SESSION[9]);
  expect(seen).toEqual({ data: [], error: [], stateChange: [] });
});

test('a session disposed while its subscription is being made leaves no listener behind', async () => {
  const bridge = new FakeHostBridge();
  const client = new NativeTranscriber(bridge);
  const starting = client.initialize(CONFIG);
  await client.dispose();
  await expect(starting).rejects.toThrow();
  expect(bridge.listenerCount(TRANSCRIPTION_EVENT)).toBe(0);
  expect(bridge.commands()).toEqual(['whisper_dispose']);
});

test('pause and resume only warn', () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  const bridge = new FakeHostBridge();
  const client = new NativeTranscriber(bridge);
  client.pause();
  client.resume();
  expect(warn).toHaveBeenCalledTimes(2);
  expect(bridge.invokes).toEqual([]);
});
