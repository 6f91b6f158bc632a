import { describe, expect, test } from 'vitest';

import {
  buildWhisperConfig,
  resolveRealtimeModel,
  toU32,
  type DictationConfigOptions,
} from './dictation-config';
import { DICTATION_INITIAL_PROMPT } from './dictation-text';
import { FakeHostBridge } from './host-bridge';
import { DEFAULT_PREFERENCES } from '../prefs/schema';

describe('buildWhisperConfig', () => {
  const cases: {
    what: string;
    options: DictationConfigOptions;
    partial: number;
    silence: number;
    silero?: unknown;
    debugOverlay?: true;
  }[] = [
    {
      what: 'energy with diagnostics asked for',
      options: { vadEngine: 'energy', debugOverlay: true, silero: { partialMs: 10 } },
      partial: 1500,
      silence: 1800,
    },
    { what: 'engine left out is energy', options: {}, partial: 1500, silence: 1800 },
    {
      what: 'silero with minSilenceMs 900, partialMs null',
      options: { vadEngine: 'silero', silero: { minSilenceMs: 900, partialMs: null } },
      partial: 800,
      silence: 900,
      silero: { minSilenceMs: 900 },
    },
    { what: 'silero without tuning', options: { vadEngine: 'silero' }, partial: 800, silence: 700 },
    {
      what: 'silero with diagnostics',
      options: { vadEngine: 'silero', debugOverlay: true, silero: { partialMs: 600, minSilenceMs: 500 } },
      partial: 600,
      silence: 500,
      silero: { partialMs: 600, minSilenceMs: 500 },
      debugOverlay: true,
    },
    {
      what: 'unreadable stored tuning',
      options: {
        vadEngine: 'silero',
        silero: { minSilenceMs: 'x', preRollMs: 100.5, partialMs: 99.4, enterThreshold: 0.6 },
      },
      partial: 99,
      silence: 700,
      silero: { preRollMs: 101, partialMs: 99, enterThreshold: 0.6 },
    },
    {
      what: 'out-of-range and non-finite ms values',
      options: {
        vadEngine: 'silero',
        silero: {
          minSilenceMs: -1,
          maxSpeechMs: 1e12,
          postRollMs: Number.NaN,
          minSpeechMs: Infinity,
          exitThreshold: Number.NaN,
        },
      },
      partial: 800,
      silence: 0,
      silero: { minSilenceMs: 0, maxSpeechMs: 4_294_967_295 },
    },
    {
      what: 'tuning that is not an object',
      options: { vadEngine: 'silero', silero: [1, 2] },
      partial: 800,
      silence: 700,
    },
  ];
  test.each(cases)('$what', ({ options, partial, silence, silero, debugOverlay }) => {
    const config = buildWhisperConfig('tiny.en', options);
    expect(config.partialEmitIntervalMs).toBe(partial);
    expect(config.silenceThresholdMs).toBe(silence);
    expect(config.silero).toEqual(silero);
    expect('silero' in config).toBe(silero !== undefined);
    expect(config.debugOverlay).toBe(debugOverlay);
    expect('debugOverlay' in config).toBe(debugOverlay !== undefined);
  });

  test('fixed fields are always sent and no device or model path ever is', () => {
    const config = buildWhisperConfig('base.en', { language: 'de', vadEngine: 'energy' });
    expect(config).toEqual({
      modelSize: 'base.en',
      language: 'de',
      vadEnabled: true,
      chunkMs: 30,
      rollingBufferMs: 30000,
      partialEmitIntervalMs: 1500,
      silenceThresholdMs: 1800,
      threads: 4,
      maxTokens: 0,
      initialPrompt: DICTATION_INITIAL_PROMPT,
      vadEngine: 'energy',
    });
    expect(config.initialPrompt).toContain('\u2014');
  });

  test.each([
    ['auto', 'en'],
    ['', 'en'],
    [undefined, 'en'],
    ['fr', 'fr'],
  ])('language %j is sent as %j', (language, sent) => {
    expect(buildWhisperConfig('tiny.en', { language }).language).toBe(sent);
  });

  test('default preferences send silero with the default tuning', () => {
    const { vadEngine, silero } = DEFAULT_PREFERENCES.recording;
    const config = buildWhisperConfig('tiny.en', { vadEngine, silero });
    expect(config.vadEngine).toBe('silero');
    expect(config.silero).toEqual(silero);
    expect(config.partialEmitIntervalMs).toBe(800);
    expect(config.silenceThresholdMs).toBe(700);
  });
});

test.each([
  [100.5, 101],
  [-3, 0],
  [2 ** 40, 4_294_967_295],
  ['12', undefined],
  [null, undefined],
  [Number.POSITIVE_INFINITY, undefined],
])('toU32(%j) is %j', (value, expected) => {
  expect(toU32(value)).toBe(expected);
});

describe('resolveRealtimeModel', () => {
  const withBase = [
    { name: 'ggml-tiny.en.bin', size_bytes: 1, path: '/m/a' },
    { name: 'ggml-base.en.bin', size_bytes: 2, path: '/m/b' },
  ];
  test.each([
    ['auto', undefined],
    ['tiny', undefined],
    ['small', undefined],
    ['medium', undefined],
    ['tiny.en', undefined],
  ])('%s gives tiny.en without asking for the model list', async (preferred) => {
    const bridge = new FakeHostBridge().answer('get_available_models', { value: withBase });
    await expect(resolveRealtimeModel(bridge, preferred)).resolves.toBe('tiny.en');
    expect(bridge.invokes).toEqual([]);
  });

  test.each([
    ['the file is listed', { value: withBase }, 'base.en'],
    ['a malformed entry beside it', { value: [42, { name: 'ggml-base.en.bin' }] }, 'base.en'],
    ['the file is missing', { value: [{ name: 'ggml-tiny.en.bin' }] }, 'tiny.en'],
    ['the file is damaged', { value: [{ name: 'ggml-base.en.bin', damaged: 'does not match' }] }, 'tiny.en'],
    ['the list is no list', { value: { name: 'ggml-base.en.bin' } }, 'tiny.en'],
    ['the command fails', { reject: 'Could not read the models folder' }, 'tiny.en'],
  ])('base.en when %s', async (_what, answer, expected) => {
    const bridge = new FakeHostBridge().answer('get_available_models', answer);
    await expect(resolveRealtimeModel(bridge, 'base.en')).resolves.toBe(expected);
    expect(bridge.commands()).toEqual(['get_available_models']);
  });
});
