import { afterEach, expect, test, vi } from 'vitest';

import {
  encodeWav16k,
  resolveBatchModel,
  transcribeAudioLocal,
  transcribeClipOrExplain,
  type ModelFileEntry,
  type WavClip,
} from './clip-transcription';
import { FakeHostBridge } from './host-bridge';

afterEach(() => vi.restoreAllMocks());

const entry = (name: string, size_bytes = 1000): ModelFileEntry => ({ name, size_bytes, path: `/m/${name}` });

test('the WAV is 16 kHz mono 16-bit with its 44-byte header; samples clamp and cut toward zero', () => {
  const bytes = encodeWav16k(new Float32Array([-1, 1, 0.5, -2, 2, -0.5]));
  const view = new DataView(bytes.buffer);
  const text = (at: number) => String.fromCharCode(...bytes.slice(at, at + 4));
  expect(bytes.length).toBe(44 + 12);
  expect([text(0), view.getUint32(4, true), text(8), text(12), view.getUint32(16, true)]).toEqual([
    'RIFF',
    36 + 12,
    'WAVE',
    'fmt ',
    16,
  ]);
  expect([
    view.getUint16(20, true),
    view.getUint16(22, true),
    view.getUint32(24, true),
    view.getUint32(28, true),
    view.getUint16(32, true),
    view.getUint16(34, true),
  ]).toEqual([1, 1, 16000, 32000, 2, 16]);
  expect([text(36), view.getUint32(40, true)]).toEqual(['data', 12]);
  expect([0, 1, 2, 3, 4, 5].map((i) => view.getInt16(44 + 2 * i, true))).toEqual([
    -32768, 32767, 16383, -32768, 32767, -16384,
  ]);
  // Two seconds give 32000 frames: 64044 bytes.
  expect(encodeWav16k(new Float32Array(32000)).length).toBe(64044);
});

test.each([
  ['small', ['ggml-small.bin', 'ggml-tiny.en.bin'], 'ggml-small.bin', false],
  ['base.en', ['ggml-small.en.bin'], 'ggml-small.en.bin', true],
  ['auto', ['ggml-tiny.bin', 'ggml-medium.bin'], 'ggml-medium.bin', false],
  ['tiny', ['ggml-large.bin'], 'ggml-large.bin', true],
  ['auto', ['ggml-silero-v5.1.2.bin', 'ggml-large.bin'], 'ggml-large.bin', false],
])('preference %s with %j installed picks %s (fallback %s)', (preference, names, want, fallback) => {
  expect(
    resolveBatchModel(
      preference,
      names.map((n) => entry(n)),
    ),
  ).toEqual({
    model: entry(want),
    usedFallback: fallback,
  });
});

test('no model at all, or only the voice-activity model, is no model', () => {
  expect(resolveBatchModel('auto', [])).toEqual({ model: null, usedFallback: false });
  expect(resolveBatchModel('tiny', [entry('ggml-silero-v5.1.2.bin')]).model).toBeNull();
});

const prefs = { whisperModel: 'auto', transcriptionLanguage: 'auto', enableVoiceCommands: true };
const clip =
  (rms: number): ((blob: Blob) => Promise<WavClip>) =>
  () =>
    Promise.resolve({ wavBytes: new Uint8Array([82, 73, 70, 70]), peak: rms * 2, rms });

function quiet() {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  return vi.spyOn(console, 'error').mockImplementation(() => {});
}

test('a near-silent clip gives "" without the host; at the threshold it is sent with the arguments', async () => {
  quiet();
  const bridge = new FakeHostBridge()
    .answer('save_audio_temp', { value: '/tmp/whisper-1.wav' })
    .answer('get_available_models', { value: [entry('ggml-tiny.en.bin', 77_704_715)] })
    .answer('transcribe_audio_local', { value: { text: ' hello comma world', segments: [] } });
  await expect(transcribeAudioLocal(bridge, new Blob(), prefs, clip(0.009))).resolves.toBe('');
  expect(bridge.invokes).toEqual([]);

  await expect(
    transcribeAudioLocal(bridge, new Blob(), { ...prefs, transcriptionLanguage: 'de' }, clip(0.01)),
  ).resolves.toBe('hello, world');
  expect(bridge.invokes[0]).toEqual({ command: 'save_audio_temp', args: { audioBytes: 'UklGRg==' } });
  expect(bridge.invokes[2]?.args).toMatchObject({
    audioPath: '/tmp/whisper-1.wav',
    modelName: 'ggml-tiny.en.bin',
    language: 'de',
  });
  await transcribeAudioLocal(bridge, new Blob(), prefs, clip(0.5));
  expect(bridge.invokes[5]?.args?.language).toBeNull();
});

test('no model, a rejection or a malformed answer give null; markers alone give ""', async () => {
  const errors = quiet();
  const noModel = new FakeHostBridge()
    .answer('save_audio_temp', { value: '/tmp/c.wav' })
    .answer('get_available_models', { value: [entry('ggml-silero-v5.1.2.bin')] });
  await expect(transcribeAudioLocal(noModel, new Blob(), prefs, clip(0.5))).resolves.toBeNull();
  expect(noModel.commands()).not.toContain('transcribe_audio_local');
  // What the recorders are given: the text that tells the user what to do.
  await expect(transcribeClipOrExplain(noModel, new Blob(), prefs, clip(0.5))).rejects.toThrow(
    'No speech model is installed: download one in Settings → Recording & Audio.',
  );

  // A damaged file would not load: it is no model, and the next sound one is taken instead.
  const damaged = {
    ...entry('ggml-base.en.bin'),
    damaged: 'ggml-base.en.bin does not match its published SHA-256',
  };
  const onlyDamaged = new FakeHostBridge()
    .answer('save_audio_temp', { value: '/tmp/c.wav' })
    .answer('get_available_models', { value: [damaged] });
  await expect(transcribeAudioLocal(onlyDamaged, new Blob(), prefs, clip(0.5))).resolves.toBeNull();
  expect(onlyDamaged.commands()).not.toContain('transcribe_audio_local');
  const besideASound = new FakeHostBridge()
    .answer('save_audio_temp', { value: '/tmp/c.wav' })
    .answer('get_available_models', { value: [damaged, entry('ggml-tiny.en.bin')] })
    .answer('transcribe_audio_local', { value: { text: ' hello', segments: [] } });
  await transcribeAudioLocal(besideASound, new Blob(), { ...prefs, whisperModel: 'base.en' }, clip(0.5));
  expect(besideASound.invokes.at(-1)?.args?.modelName).toBe('ggml-tiny.en.bin');

  const rejecting = new FakeHostBridge()
    .answer('save_audio_temp', { value: '/tmp/c.wav' })
    .answer('get_available_models', { value: [entry('ggml-tiny.en.bin')] })
    .answer('transcribe_audio_local', { reject: 'Load model: the file is damaged' });
  await expect(transcribeAudioLocal(rejecting, new Blob(), prefs, clip(0.5))).resolves.toBeNull();
  expect(errors).toHaveBeenCalledWith('[App] Local transcription failed:', 'Load model: the file is damaged');

  const malformed = new FakeHostBridge().answer('save_audio_temp', { value: 42 });
  await expect(transcribeAudioLocal(malformed, new Blob(), prefs, clip(0.5))).resolves.toBeNull();

  const markers = new FakeHostBridge()
    .answer('save_audio_temp', { value: '/tmp/c.wav' })
    .answer('get_available_models', { value: [entry('ggml-tiny.en.bin')] })
    .answer('transcribe_audio_local', { value: { text: ' [BLANK_AUDIO]', segments: [] } });
  await expect(transcribeAudioLocal(markers, new Blob(), prefs, clip(0.5))).resolves.toBe('');

  const undecodable = () => Promise.reject(new Error('EncodingError'));
  await expect(transcribeAudioLocal(markers, new Blob(), prefs, undecodable)).resolves.toBeNull();
});

test('a clip the host cannot store: the recorders are told "Clip save failed: <reason>"', async () => {
  quiet();
  const full = new FakeHostBridge().answer('save_audio_temp', {
    reject: 'Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription',
  });
  await expect(transcribeClipOrExplain(full, new Blob(), prefs, clip(0.5))).rejects.toThrow(
    'Clip save failed: Too many clips waiting: at most 4 clips (1 GiB together) are held for transcription',
  );
  await expect(transcribeAudioLocal(full, new Blob(), prefs, clip(0.5))).resolves.toBeNull();
  expect(full.commands()).not.toContain('transcribe_audio_local');
});
