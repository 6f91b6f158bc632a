// The browser's microphone, recorder, decoder and player behind one interface, so that the recorders run the
// same way against a scripted capture in tests.
import { createContext, useContext } from 'react';

import { chooseRecordingMimeType } from './recording-functions';

export interface CaptureOptions {
  constraints: MediaTrackConstraints;
  recorderOptions: MediaRecorderOptions;
  /**
   * The input gain in percent, through a gain stage that also feeds the level meter; null records the
   * microphone's stream directly, without a meter.
   */
  gainPercent: number | null;
}

/** A take being recorded. */
export interface CaptureHandle {
  /** Fills `bins` with the level meter's frequency data; does nothing without a meter. */
  readLevels(bins: Uint8Array<ArrayBuffer>): void;
  /** Asks the recorder to stop; `finished` then resolves. */
  stop(): void;
  /** The take once the recorder has stopped, with the microphone released and the audio graph closed. */
  readonly finished: Promise<Blob>;
}

export interface DecodedAudio {
  channels: Float32Array[];
  sampleRate: number;
  duration: number;
}

export interface Playback {
  stop(): void;
}

export interface MediaCapture {
  /** Rejects when the microphone is refused, absent or not the one asked for. */
  start(options: CaptureOptions): Promise<CaptureHandle>;
  decode(blob: Blob): Promise<DecodedAudio>;
  play(blob: Blob, options: { rate: number; preservesPitch: boolean }, onEnded: () => void): Playback;
}

const CHUNK_MS = 250;
export const LEVEL_BINS = 32;
const FALLBACK_TYPE = 'audio/webm';

function recorderFor(
  stream: MediaStream,
  options: MediaRecorderOptions,
): { recorder: MediaRecorder; type: string } {
  const mimeType = chooseRecordingMimeType((type) => MediaRecorder.isTypeSupported(type));
  const recorder = new MediaRecorder(stream, mimeType ? { ...options, mimeType } : options);
  return { recorder, type: mimeType ?? FALLBACK_TYPE };
}

async function startBrowserCapture(options: CaptureOptions): Promise<CaptureHandle> {
  const microphone = await navigator.mediaDevices.getUserMedia({ audio: options.constraints });
  let context: AudioContext | null = null;
  let analyser: AnalyserNode | null = null;
  let recorded = microphone;
  try {
    if (options.gainPercent !== null) {
      context = new AudioContext();
      const source = context.createMediaStreamSource(microphone);
      const gain = context.createGain();
      gain.gain.value = options.gainPercent / 100;
      analyser = context.createAnalyser();
      analyser.fftSize = LEVEL_BINS * 2;
      source.connect(gain);
      gain.connect(analyser);
      if (options.gainPercent !== 100) {
        const destination = context.createMediaStreamDestination();
        gain.connect(destination);
        recorded = destination.stream;
      }
    }
    const { recorder, type } = recorderFor(recorded, options.recorderOptions);
    const chunks: Blob[] = [];
    const finished = new Promise<Blob>((resolve) => {
      recorder.ondataavailable = (event) => {
        if (event.data.size > 0) chunks.push(event.data);
      };
      recorder.onstop = () => {
        for (const track of microphone.getTracks()) track.stop();
        void context?.close().catch(() => {});
        resolve(new Blob(chunks, { type: recorder.mimeType || type }));
      };
    });
    recorder.start(CHUNK_MS);
    return {
      readLevels: (bins) => analyser?.getByteFrequencyData(bins),
      stop: () => {
        if (recorder.state !== 'inactive') recorder.stop();
      },
      finished,
    };
  } catch (error) {
    for (const track of microphone.getTracks()) track.stop();
    void context?.close().catch(() => {});
    throw error;
  }
}

async function decodeInBrowser(blob: Blob): Promise<DecodedAudio> {
  const context = new AudioContext();
  try {
    const buffer = await context.decodeAudioData(await blob.arrayBuffer());
    const channels = Array.from({ length: buffer.numberOfChannels }, (_, i) => buffer.getChannelData(i));
    return { channels, sampleRate: buffer.sampleRate, duration: buffer.duration };
  } finally {
    void context.close().catch(() => {});
  }
}

function playInBrowser(
  blob: Blob,
  options: { rate: number; preservesPitch: boolean },
  onEnded: () => void,
): Playback {
  const url = URL.createObjectURL(blob);
  const audio = new Audio(url);
  audio.playbackRate = options.rate;
  audio.preservesPitch = options.preservesPitch;
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    audio.pause();
    URL.revokeObjectURL(url);
  };
  audio.onended = () => {
    release();
    onEnded();
  };
  audio.play().catch((error: unknown) => {
    console.error('Playback failed:', error);
    release();
    onEnded();
  });
  return { stop: release };
}

export const browserMediaCapture: MediaCapture = {
  start: startBrowserCapture,
  decode: decodeInBrowser,
  play: playInBrowser,
};

export const MediaCaptureContext = createContext<MediaCapture>(browserMediaCapture);

export const useMediaCapture = (): MediaCapture => useContext(MediaCaptureContext);
