import { describe, expect, test } from 'vitest';

import { defaultPreferences } from '../prefs';
import {
  chooseRecordingMimeType,
  fileLabel,
  formatDuration,
  pcmToWavBytes,
  recordingPrefsToConstraints,
  recordingPrefsToRecorderOptions,
  resolveAutoLabel,
  trimmableChannel,
  trimSilence,
} from './recording-functions';

const prefs = () => defaultPreferences().recording;

describe('resolveAutoLabel', () => {
  const now = new Date(2026, 2, 5, 9, 7, 3);
  test.each([
    ['{song}_{date}', 1, 'Demo_2026-03-05'],
    ['{song} {time} #{count} {x}', 3, 'Demo 09:07:03 #3 {x}'],
    ['{count}{count} {Song} {', 12, '1212 {Song} {'],
  ])('%s with count %i', (format, count, label) => {
    expect(resolveAutoLabel(format, { song: 'Demo', count, now })).toBe(label);
  });

  test('a title holding a placeholder stays as it is', () => {
    expect(resolveAutoLabel('{song} {date}', { song: 'My {date}', count: 1, now })).toBe(
      'My {date} 2026-03-05',
    );
  });
});

describe('trimSilence at 48 kHz', () => {
  const rate = 48000;
  const clip = (seconds: number, loudFrom: number, loudTo: number) => {
    const samples = new Float32Array(Math.round(seconds * rate));
    for (let i = Math.round(loudFrom * rate); i < Math.round(loudTo * rate); i += 1) samples[i] = 0.5;
    return samples;
  };
  test.each([
    ['loud from 1 s to 2 s of 3 s', clip(3, 1, 2), 900, 900, Math.round(1.2 * rate)],
    ['loud from 0.1 s to 2.95 s: margins leave too little to cut', clip(3, 0.1, 2.95), 0, 0, 3 * rate],
    ['all silent', clip(3, 0, 0), 0, 0, 3 * rate],
  ])('%s', (_name, samples, start, end, kept) => {
    const result = trimSilence(samples, rate, -40);
    expect([result.trimmedStartMs, result.trimmedEndMs, result.samples.length]).toEqual([start, end, kept]);
  });

  test('the threshold is an amplitude: -40 dB lies between 0.0099 and 0.011', () => {
    const samples = new Float32Array(3 * rate);
    samples[rate] = 0.0099;
    samples[2 * rate] = -0.011;
    const result = trimSilence(samples, rate, -40);
    expect(result.trimmedStartMs).toBe(1900);
  });
});

describe('trimmableChannel', () => {
  const left = Float32Array.of(0.2, -0.4, 1);
  const right = Float32Array.of(0.4, 0, -1);
  test.each([
    ['one channel, preference mono', [left], 'mono', [0.2, -0.4, 1]],
    ['one channel, preference stereo', [left], 'stereo', [0.2, -0.4, 1]],
    ['two channels under the mono preference are mixed down', [left, right], 'mono', [0.3, -0.2, 0]],
    ['two channels under the stereo preference stay untrimmed', [left, right], 'stereo', null],
    ['nothing decoded', [], 'mono', null],
  ] as const)('%s', (_name, channels, pref, expected) => {
    const channel = trimmableChannel(channels, pref);
    if (expected === null) expect(channel).toBeNull();
    else expect([...channel!].map((x) => Number(x.toFixed(6)))).toEqual(expected);
  });
});

describe('pcmToWavBytes', () => {
  test('writes the mono 16-bit header and clamps each sample', () => {
    const bytes = pcmToWavBytes(new Float32Array([0, 0.5, -1, 2, -3]), 22050);
    const view = new DataView(bytes.buffer);
    const text = (at: number) => String.fromCharCode(...bytes.slice(at, at + 4));
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect([
      view.getUint32(4, true),
      view.getUint32(16, true),
      view.getUint16(20, true),
      view.getUint16(22, true),
      view.getUint32(24, true),
      view.getUint32(28, true),
      view.getUint16(32, true),
      view.getUint16(34, true),
      view.getUint32(40, true),
    ]).toEqual([46, 16, 1, 1, 22050, 44100, 2, 16, 10]);
    expect([0, 1, 2, 3, 4].map((i) => view.getInt16(44 + 2 * i, true))).toEqual([
      0, 16384, -32767, 32767, -32767,
    ]);
    expect(bytes.length).toBe(54);
  });
});

describe('capture settings from the preferences', () => {
  test.each([
    ['low', 48000],
    ['lossless', 256000],
    ['studio', 128000],
  ])('quality %s gives %i bits per second', (quality, bits) => {
    expect(recordingPrefsToRecorderOptions({ quality } as never)).toEqual({ audioBitsPerSecond: bits });
  });

  test('constraints follow the channels and name a chosen device exactly', () => {
    expect(recordingPrefsToConstraints(prefs())).toEqual({
      channelCount: 1,
      echoCancellation: true,
      noiseSuppression: true,
      autoGainControl: true,
      sampleRate: 44100,
    });
    expect(
      recordingPrefsToConstraints({ ...prefs(), channels: 'stereo', inputDeviceId: 'mic-2' }),
    ).toMatchObject({
      channelCount: 2,
      deviceId: { exact: 'mic-2' },
    });
  });

  test.each([
    ['a WebM engine', ['audio/webm;codecs=opus', 'audio/webm'], 'audio/webm;codecs=opus'],
    ['WebKit', ['audio/mp4', 'audio/ogg;codecs=opus'], 'audio/mp4'],
    ['only Ogg', ['audio/ogg;codecs=opus'], 'audio/ogg;codecs=opus'],
    ['none of them', ['audio/x-unknown'], undefined],
  ])('the recorded media type on %s', (_name, supported, chosen) => {
    expect(chooseRecordingMimeType((type) => supported.includes(type))).toBe(chosen);
  });
});

test.each([
  ['take.final.mp3', 'take.final'],
  ['voice', 'voice'],
  ['.hidden', '.hidden'],
])('an imported file %s is labelled %s', (name, label) => {
  expect(fileLabel(name)).toBe(label);
});

test.each([
  [0, '00:00'],
  [65, '01:05'],
  [3600, '60:00'],
  [Number.NaN, '00:00'],
])('%s seconds show as %s', (seconds, shown) => {
  expect(formatDuration(seconds)).toBe(shown);
});
