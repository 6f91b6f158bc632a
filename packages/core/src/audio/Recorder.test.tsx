// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { act, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { setNotificationHandler } from '../shell/toasts/notify';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { NO_SPEECH_MODEL_TEXT, TranscriptionNote } from './clip-transcription';
import type { CaptureHandle, CaptureOptions, DecodedAudio, MediaCapture } from './media-capture';
import { MediaCaptureContext } from './media-capture';
import { MetronomeOutputContext } from './MetronomePanel';
import { MiniRecorder } from './MiniRecorder';
import { Recorder, type RecorderProps } from './Recorder';
import { listRecordingsForSong, putRecording, setRecordingsDatabaseFactory } from './recordings';
import { RECORDINGS_UNREADABLE } from './use-song-recordings';
import { RECORDING_DISK_FULL } from '../storage/diskFull';
import type { RecordingPrefs } from './recording-functions';
import { dropUnsavedTake, useUnsavedTakes } from './unsaved-takes';

/** A microphone that records what the test says, when the test says. */
class ScriptedCapture implements MediaCapture {
  started: CaptureOptions[] = [];
  stopped = 0;
  refuse: Error | null = null;
  decoded: DecodedAudio | null = null;
  played: Blob[] = [];

  /** While set, the microphone answers only when the test calls `answer`, as a real one does after a while. */
  slow = false;
  private waiting: (() => void)[] = [];

  answer() {
    for (const resume of this.waiting.splice(0)) resume();
  }
  get live() {
    return this.started.length - this.stopped;
  }

  async start(options: CaptureOptions): Promise<CaptureHandle> {
    if (this.refuse) throw this.refuse;
    this.started.push(options);
    if (this.slow) await new Promise<void>((resume) => this.waiting.push(resume));
    let finish: (blob: Blob) => void = () => {};
    const finished = new Promise<Blob>((resolve) => (finish = resolve));
    return {
      readLevels: (bins) => bins.fill(128),
      stop: () => {
        this.stopped += 1;
        finish(new Blob(['recorded'], { type: 'audio/mp4' }));
      },
      finished,
    };
  }
  async decode(): Promise<DecodedAudio> {
    if (!this.decoded) throw new Error('cannot decode');
    return this.decoded;
  }
  play(blob: Blob) {
    this.played.push(blob);
    return { stop: () => {} };
  }
}

/** A database that fails to open as often as the test asks. */
let failOpens = 0;
let openFailure: unknown;
let database: IDBFactory;
const flaky = {
  open: (name: string, version?: number) => {
    if (failOpens > 0) {
      failOpens -= 1;
      throw openFailure;
    }
    return database.open(name, version);
  },
} as unknown as IDBFactory;

// Components, a real service and IndexedDB on a loaded machine.
vi.setConfig({ testTimeout: 60_000 });

let service: TestService;
let user: TestUser;
let capture: ScriptedCapture;
let view: Rendered | null = null;
let toasts: string[] = [];
let releaseToasts = () => {};

beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
}, 90_000);
afterAll(() => service.stop());

beforeEach(() => {
  vi.stubGlobal('IDBKeyRange', IDBKeyRange);
  // The level meter draws once per frame for ever; here it draws once.
  let frames = 0;
  vi.stubGlobal('requestAnimationFrame', (draw: FrameRequestCallback) =>
    frames++ === 0 ? setTimeout(draw, 0) : 0,
  );
  vi.stubGlobal('cancelAnimationFrame', () => {});
  database = new IDBFactory();
  failOpens = 0;
  openFailure = new Error('the store failed');
  setRecordingsDatabaseFactory(flaky);
  capture = new ScriptedCapture();
  toasts = [];
  releaseToasts = setNotificationHandler((_kind, message) => void toasts.push(message));
  setAuthToken(user.token);
});
afterEach(() => {
  view?.unmount();
  view = null;
  releaseToasts();
  setAuthToken(null);
  setRecordingsDatabaseFactory(null);
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const text = () => view?.container.textContent ?? '';
const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
const button = (label: string) =>
  $$('button').find((b) => b.textContent?.trim() === label || b.getAttribute('aria-label') === label)!;
const click = (element: HTMLElement) => act(() => element.click());

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 1000 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${text().slice(0, 300)}")`);
}

const prefs = (patch: Partial<RecordingPrefs> = {}): RecordingPrefs => ({
  ...defaultPreferences().recording,
  silenceTrimming: false,
  autoLabelFormat: '{song} #{count}',
  ...patch,
});

function shell(node: ReactNode, serviceUrl = service.url) {
  const preferences: Preferences = defaultPreferences();
  return (
    <trpc.Provider client={createServiceClient(serviceUrl)} queryClient={createQueryClient()}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <MediaCaptureContext.Provider value={capture}>{node}</MediaCaptureContext.Provider>
      </PreferencesProvider>
    </trpc.Provider>
  );
}

const songs = [
  { id: 's1', title: 'First' },
  { id: 's2', title: 'Second' },
];

function recorder(props: Partial<RecorderProps> = {}) {
  return (
    <Recorder
      songId="s1"
      songTitle="First"
      songs={songs}
      onSelectSong={() => {}}
      recordingPrefs={prefs()}
      confirmBeforeDelete={false}
      {...props}
    />
  );
}

const items = () => $$('[data-testid="recorder-item"]');
const stored = async (songId: string) => (await listRecordingsForSong(songId)).map((r) => r.label);

async function recordOnce() {
  await act(async () => button('Start recording').click());
  await until(() => text().includes('Recording...'), 'recording');
  click(button('Stop recording'));
}

test('a stopped take is stored for its song under the automatic label, newest first', async () => {
  await putRecording({
    id: 'old',
    songId: 's1',
    label: 'earlier',
    blob: new Blob(['x']),
    duration: 4,
    createdAt: '2026-01-01T00:00:00Z',
  });
  view = render(shell(recorder({ recordingPrefs: prefs({ inputGain: 150, quality: 'low' }) })));
  await until(() => items().length === 1, 'the stored take listed');
  await recordOnce();
  await until(() => items().length === 2, 'the new take listed');
  expect(items()[0]!.textContent).toContain('First #2');
  expect(capture.started[0]).toMatchObject({
    gainPercent: 150,
    recorderOptions: { audioBitsPerSecond: 48000 },
  });
  expect(await stored('s1')).toEqual(expect.arrayContaining(['earlier', 'First #2']));
  expect(text()).toContain('Ready to record');
});

test.each([
  {
    view: 'the Voice Recorder',
    make: () => recorder({ recordingPrefs: prefs({ autoLabelFormat: '{song}_{date}' }) }),
    start: 'Start recording',
    stop: 'Stop recording',
    item: 'recorder-item',
  },
  {
    view: 'the Record tab',
    make: () => (
      <MiniRecorder
        songId="s1"
        songTitle="First"
        recordingPrefs={prefs({ autoLabelFormat: '{song}_{date}' })}
      />
    ),
    start: 'Record',
    stop: 'Stop',
    item: 'mini-recorder-item',
  },
])('$view names two takes of one day after the song, each its own', async ({ make, start, stop, item }) => {
  view = render(shell(make()));
  for (const count of [1, 2]) {
    await act(async () => button(start).click());
    await until(() => text().includes('Recording...'), 'recording');
    click(button(stop));
    await until(() => $$(`[data-testid="${item}"]`).length === count, `take ${count} listed`);
  }
  const labels = (await stored('s1')).sort();
  expect(labels[0]).toMatch(/^First_\d{4}-\d{2}-\d{2}$/);
  expect(labels[1]).toBe(`${labels[0]} (2)`);
});

describe('a store that fails', () => {
  test('to be read: the list says so rather than that there are none', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    failOpens = 1;
    view = render(shell(recorder()));
    await until(() => text().includes(RECORDINGS_UNREADABLE), 'the unreadable list');
    expect(text()).not.toContain('No recordings yet');
  });

  test('once: the take is stored at the second attempt', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    view = render(shell(recorder()));
    await until(() => text().includes('No recordings yet for this song'), 'the empty list');
    failOpens = 1;
    await recordOnce();
    await until(() => items().length === 1, 'the take listed');
    expect(await stored('s1')).toEqual(['First #1']);
    expect(toasts).toEqual([]);
    expect(logged).toHaveBeenCalledWith('Failed to save recording:', expect.any(Error));
  });

  test('twice: the take stays unsaved across a change of view and "Save again" stores it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    view = render(shell(recorder()));
    await until(() => text().includes('No recordings yet for this song'), 'the empty list');
    failOpens = 2;
    await recordOnce();
    await until(() => text().includes('Save again'), 'the unsaved take');
    expect(toasts).toEqual(["Couldn't save recording"]);
    expect(await stored('s1')).toEqual([]);
    view.unmount();
    view = render(shell(<MiniRecorder songId="s1" recordingPrefs={prefs()} />));
    await until(() => text().includes('Save again'), 'the unsaved take in the Record tab');
    view.unmount();
    view = render(shell(recorder()));
    click(button('Play'));
    expect(await capture.played[0]!.text()).toBe('recorded');
    await act(async () => button('Save again').click());
    await until(() => !text().includes('Save again') && items().length === 1, 'the saved take');
    expect(await stored('s1')).toEqual(['First #1']);
  });
  test('twice on a full disk: it says so and what to do', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    view = render(shell(recorder()));
    await until(() => text().includes('No recordings yet for this song'), 'the empty list');
    openFailure = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    failOpens = 2;
    await recordOnce();
    await until(() => text().includes('Save again'), 'the unsaved take');
    expect(toasts).toEqual([RECORDING_DISK_FULL]);
  });
  test('twice, then "Save again" clicked twice while it stores: the take is stored once', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    view = render(shell(recorder()));
    await until(() => text().includes('No recordings yet for this song'), 'the empty list');
    failOpens = 2;
    await recordOnce();
    await until(() => text().includes('Save again'), 'the unsaved take');
    const again = button('Save again');
    click(again);
    click(again);
    await until(() => !text().includes('Sav') && items().length === 1, 'the saved take');
    expect(await stored('s1')).toEqual(['First #1']);
  });
});

test('a take keeps the song, title and count of its start when another song is chosen meanwhile', async () => {
  await putRecording({
    id: 'a',
    songId: 's1',
    label: 'a',
    blob: new Blob(['x']),
    duration: 1,
    createdAt: '2026-01-01T00:00:00Z',
  });
  view = render(shell(recorder()));
  await until(() => items().length === 1, 'the first song listed');
  await act(async () => button('Start recording').click());
  await until(() => text().includes('Recording...'), 'recording');
  view.rerender(shell(recorder({ songId: 's2', songTitle: 'Second' })));
  click(button('Stop recording'));
  await until(() => capture.stopped === 1, 'stopped');
  await vi.waitFor(async () => expect(await stored('s1')).toEqual(expect.arrayContaining(['First #2'])));
  expect(await stored('s2')).toEqual([]);
  expect(text()).toContain('No recordings yet for this song');
});

test('leaving the view mid-take stores what was recorded', async () => {
  view = render(shell(recorder()));
  await act(async () => button('Start recording').click());
  await until(() => text().includes('Recording...'), 'recording');
  view.unmount();
  view = null;
  expect(capture.stopped).toBe(1);
  await vi.waitFor(async () => expect(await stored('s1')).toEqual(['First #1']));
});

describe('a microphone that answers late', () => {
  test.each([
    ['the Voice Recorder', () => recorder(), 'Start recording'],
    ['the Record tab', () => <MiniRecorder songId="s1" recordingPrefs={prefs()} />, 'Record'],
  ])('%s: clicks while it opens start nothing more, and one take is stored', async (_name, make, label) => {
    capture.slow = true;
    view = render(shell(make()));
    for (let i = 0; i < 10; i += 1) click(button(label));
    expect(capture.started).toHaveLength(1);
    await act(async () => capture.answer());
    await until(() => text().includes('Recording...'), 'recording');
    click(button(label === 'Record' ? 'Stop' : 'Stop recording'));
    await vi.waitFor(async () => expect(await listRecordingsForSong('s1')).toHaveLength(1), {
      timeout: 30_000,
    });
    expect(capture.started).toHaveLength(1);
    expect(capture.live).toBe(0);
  });

  test('leaving the view while it opens releases it as soon as it answers, and stores nothing', async () => {
    capture.slow = true;
    view = render(shell(recorder()));
    click(button('Start recording'));
    view.unmount();
    view = null;
    expect(capture.live).toBe(1);
    await act(async () => capture.answer());
    await vi.waitFor(() => expect(capture.live).toBe(0), { timeout: 30_000 });
    expect(await listRecordingsForSong('s1')).toEqual([]);
  });
});

test('deleting a recording during a take leaves the take its own length and its automatic stop', async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  await putRecording({
    id: 'old',
    songId: 's1',
    label: 'earlier',
    blob: new Blob(['x']),
    duration: 4,
    createdAt: '2026-01-01T00:00:00Z',
  });
  view = render(shell(recorder({ recordingPrefs: prefs({ maxDurationMinutes: 1 }) })));
  await until(() => items().length === 1, 'the stored take listed');
  await act(async () => button('Start recording').click());
  await until(() => text().includes('Recording...'), 'recording');
  await act(async () => vi.advanceTimersByTime(40_000));
  click(button('Delete recording'));
  await until(() => toasts.includes('Recording deleted'), 'the deletion');
  expect($('[data-testid="recorder-time"]')!.textContent).toBe('00:40');
  await act(async () => vi.advanceTimersByTime(20_000));
  expect(capture.stopped).toBe(1);
  await vi.waitFor(async () => expect(await listRecordingsForSong('s1')).toMatchObject([{ duration: 60 }]), {
    timeout: 30_000,
  });
});

test.each([
  ['another song is open', 's2', []],
  ['its own song is still open', 's1', ['words of one']],
])(
  'the Record tab: a transcription that arrives when %s is stored with its take, inserted only there',
  async (_name, openWhenAnswered, insertedThere) => {
    let answer: (text: string) => void = () => {};
    const inserted: string[] = [];
    const mini = (songId: string) => (
      <MiniRecorder
        songId={songId}
        autoTranscribe
        onTranscribeAudio={() => new Promise<string | null>((resolve) => (answer = resolve))}
        onInsertText={(t) => inserted.push(t)}
        recordingPrefs={prefs()}
      />
    );
    view = render(shell(mini('s1')));
    await act(async () => button('Record').click());
    await until(() => text().includes('Recording...'), 'recording');
    click(button('Stop'));
    await until(() => text().includes('Transcribing…'), 'transcribing');
    view.rerender(shell(mini(openWhenAnswered)));
    await act(async () => answer('words of one'));
    await vi.waitFor(
      async () =>
        expect(await listRecordingsForSong('s1')).toMatchObject([{ transcription: 'words of one' }]),
      { timeout: 30_000 },
    );
    await until(() => inserted.length === insertedThere.length, 'the insertion settled');
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(inserted).toEqual(insertedThere);
    expect(await listRecordingsForSong('s2')).toEqual([]);
  },
);

test.each([
  [0, 180, false],
  [1, 60, true],
])('with the automatic stop at %i minutes, %i seconds in: stopped %s', async (minutes, seconds, stops) => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  view = render(shell(recorder({ recordingPrefs: prefs({ maxDurationMinutes: minutes }) })));
  await act(async () => button('Start recording').click());
  await until(() => text().includes('Recording...'), 'recording');
  await act(async () => vi.advanceTimersByTime((seconds - 1) * 1000));
  expect(capture.stopped).toBe(0);
  await act(async () => vi.advanceTimersByTime(1000));
  expect(capture.stopped).toBe(stops ? 1 : 0);
  if (!stops) click(button('Stop recording'));
  await vi.waitFor(async () =>
    expect(await listRecordingsForSong('s1')).toMatchObject([{ duration: stops ? 60 : 180 }]),
  );
});

test.each([
  ['with a song, a take starts as the count-in ends', 's1', 1],
  ['without a song, the count-in starts nothing', null, 0],
])('the metronome: %s', async (_name, songId, takes) => {
  // A silent metronome on the page's clock: four beats of count-in at 300 BPM last 0.8 s.
  const output = {
    getCurrentTime: () => Date.now() / 1000,
    playTick: () => {},
    ensureContext: async () => ({ state: 'running' }),
    loadSamples: async () => {},
    close: () => {},
  };
  const settings = {
    enabled: true,
    bpm: 300,
    timeSignatureBeats: 4,
    timeSignatureUnit: 4,
    subdivisionMode: 'quarter',
    soundId: 'click',
    volume: 0.7,
    swingPercent: 0,
    accentPattern: [2, 1, 1, 1],
    audibleDuringRecording: false,
    countInBars: 1,
  };
  view = render(
    shell(
      <MetronomeOutputContext.Provider value={() => output}>
        {recorder({ songId, songTitle: songId ? 'First' : null, metronomeSettings: settings })}
      </MetronomeOutputContext.Provider>,
    ),
  );
  await act(async () => $('.metronome-play-btn')!.click());
  await until(() => $('.metronome-state')?.textContent === 'Playing', 'the count-in to end');
  if (takes) await until(() => text().includes('Recording...'), 'the take');
  expect(capture.started).toHaveLength(takes);
  if (takes) click(button('Stop recording'));
});

test('the metronome keeps playing when another song is chosen', async () => {
  const output = {
    getCurrentTime: () => Date.now() / 1000,
    playTick: () => {},
    ensureContext: async () => ({ state: 'running' }),
    loadSamples: async () => {},
    close: () => {},
  };
  const settings = (bpm: number) => ({
    enabled: true,
    bpm,
    timeSignatureBeats: 4,
    timeSignatureUnit: 4,
    subdivisionMode: 'quarter',
    soundId: 'click',
    volume: 0.7,
    swingPercent: 0,
    accentPattern: [2, 1, 1, 1],
    audibleDuringRecording: false,
    countInBars: 0,
  });
  const withMetronome = (props: Partial<RecorderProps>) =>
    shell(
      <MetronomeOutputContext.Provider value={() => output}>
        {recorder(props)}
      </MetronomeOutputContext.Provider>,
    );
  view = render(withMetronome({ metronomeSettings: settings(100) }));
  await act(async () => $('.metronome-play-btn')!.click());
  await until(() => $('.metronome-state')?.textContent === 'Playing', 'playing');
  view.rerender(withMetronome({ songId: 's2', songTitle: 'Second', metronomeSettings: settings(90) }));
  expect($('.metronome-state')?.textContent).toBe('Playing');
  expect($('.bpm-display')?.textContent).toContain('90');
  click($('.metronome-play-btn')!);
});

test('a refused microphone is logged and the view stays ready', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  capture.refuse = new Error('Permission denied');
  view = render(shell(recorder()));
  await act(async () => button('Start recording').click());
  expect(logged).toHaveBeenCalledWith('Failed to start recording:', capture.refuse);
  expect(text()).toContain('Ready to record');
});

test.each([
  ['a mono take', 'mono', 1, ['audio/wav', 1]],
  // What chromium's microphone gives under the mono preference.
  ['two equal channels under the mono preference', 'mono', 2, ['audio/wav', 1]],
  ['a stereo take', 'stereo', 2, ['audio/mp4', 0]],
  ['a one-channel take under the stereo preference', 'stereo', 1, ['audio/wav', 1]],
] as const)('silence trimming: %s', async (_name, channels, decodedChannels, stored) => {
  const rate = 8000;
  const mono = new Float32Array(3 * rate);
  mono.fill(0.5, rate, 2 * rate);
  capture.decoded = {
    channels: Array.from({ length: decodedChannels }, () => mono),
    sampleRate: rate,
    duration: 3,
  };
  view = render(shell(recorder({ recordingPrefs: prefs({ silenceTrimming: true, channels }) })));
  await recordOnce();
  await until(() => items().length === 1, 'the take');
  const [take] = await listRecordingsForSong('s1');
  expect([take!.blob.type, take!.duration]).toEqual(stored);
});

describe('transcription', () => {
  test.each([
    ['an empty text', async () => '', 'No speech was found in this take.'],
    [
      'no speech model',
      async (): Promise<string | null> => {
        throw new TranscriptionNote(NO_SPEECH_MODEL_TEXT);
      },
      'No speech model is installed: download one in Settings → Recording & Audio.',
    ],
    ['a failure', async () => null, null],
  ])('%s leaves the take without a transcription, to be tried again', async (_name, answer, note) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const transcribe = vi.fn(answer);
    view = render(shell(recorder({ autoTranscribe: true, onTranscribeAudio: transcribe })));
    await recordOnce();
    await until(() => transcribe.mock.calls.length === 1 && !text().includes('Transcribing'), 'transcribed');
    expect(button('Transcribe')).toBeTruthy();
    expect((await listRecordingsForSong('s1'))[0]).not.toHaveProperty('transcription');
    expect($('[data-testid="recorder-item"] [role="status"]')?.textContent ?? null).toBe(note);
  });

  test('one that takes longer than 90 s is given up and can be tried again', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const transcribe = vi.fn(() => new Promise<string | null>(() => {}));
    view = render(shell(recorder({ onTranscribeAudio: transcribe })));
    await recordOnce();
    await vi.waitFor(() => expect(items()).toHaveLength(1));
    await act(async () => button('Transcribe').click());
    expect(text()).toContain('Transcribing…');
    await act(async () => vi.advanceTimersByTime(90_000));
    expect(logged).toHaveBeenCalledWith(
      '[Recorder] Transcription failed:',
      'Transcription timed out after 90s',
    );
    expect(button('Transcribe')).toBeTruthy();
  });

  test('the Record tab inserts a new transcription at the caret', async () => {
    const inserted: string[] = [];
    view = render(
      shell(
        <MiniRecorder
          songId="s1"
          songTitle="Morning"
          autoTranscribe
          onTranscribeAudio={async () => 'la la land'}
          onInsertText={(t) => inserted.push(t)}
          recordingPrefs={prefs({ autoLabelFormat: '{song} {count}' })}
        />,
      ),
    );
    await act(async () => button('Record').click());
    await until(() => text().includes('Recording...'), 'recording');
    click(button('Stop'));
    await until(() => inserted.length === 1, 'the insertion');
    expect(inserted).toEqual(['la la land']);
    expect(await listRecordingsForSong('s1')).toMatchObject([
      { label: 'Morning 1', transcription: 'la la land' },
    ]);
    click(button('Insert transcription at cursor'));
    expect(inserted).toEqual(['la la land', 'la la land']);
  });
});

describe('the word bank and deletion', () => {
  const withText = async (label: string, transcription: string) =>
    putRecording({
      id: 'r1',
      songId: 's1',
      label,
      blob: new Blob(['x']),
      duration: 3,
      createdAt: '2026-01-01T00:00:00Z',
      transcription,
    });

  // The word bank as another view shows it: the cached list.
  function BankWords() {
    const list = trpc.wordbank.list.useQuery({});
    if (!list.data) return null;
    return <p className="bank-words">{list.data.map((e) => e.word.length).join(',')}</p>;
  }

  test('a saved transcription reaches the service with its label cut to 200 characters', async () => {
    await withText('x'.repeat(300), 'hook line');
    view = render(
      shell(
        <>
          {recorder()}
          <BankWords />
        </>,
      ),
    );
    await until(() => items().length === 1 && $('.bank-words') !== null, 'listed');
    const before = await service.client({ token: user.token }).wordbank.list.query({});
    click(button('Save transcription to Word Bank'));
    await until(() => $('[title="Saved to Word Bank"]') !== null, 'saved');
    // The cached list is fetched again, so it shows the new word.
    await until(() => $('.bank-words')!.textContent!.split(',').includes('200'), 'the list fetched again');
    expect($('.bank-words')!.textContent!.split(',')).toHaveLength(before.length + 1);
    const entries = await service.client({ token: user.token }).wordbank.list.query({});
    expect(entries).toEqual(
      expect.arrayContaining([
        expect.objectContaining({
          word: 'x'.repeat(200),
          notes: 'hook line',
          source: expect.objectContaining({ kind: 'recording' }),
          linkedSongId: 's1',
        }),
      ]),
    );
  });

  test('a service that cannot be reached raises the toast', async () => {
    await withText('idea', 'words');
    view = render(shell(recorder(), 'http://127.0.0.1:9'));
    await until(() => items().length === 1, 'listed');
    click(button('Save transcription to Word Bank'));
    await until(() => toasts.includes("Couldn't save to Word Bank"), 'the toast');
  });

  test('deleting asks first when told to, then the take is gone', async () => {
    await withText('idea', 'words');
    view = render(shell(recorder({ confirmBeforeDelete: true })));
    await until(() => items().length === 1, 'listed');
    click(button('Delete recording'));
    expect(text()).toContain('Delete "idea"? This cannot be undone.');
    click(button('Delete'));
    await until(() => toasts.includes('Recording deleted'), 'the toast');
    expect(await listRecordingsForSong('s1')).toEqual([]);
    expect(text()).toContain('No recordings yet for this song');
  });
});

test('an imported file is labelled by its name without the last extension', async () => {
  capture.decoded = { channels: [new Float32Array(10)], sampleRate: 8000, duration: 2.6 };
  view = render(shell(recorder()));
  const input = $('[data-testid="recorder-import-input"]') as HTMLInputElement;
  const file = new File(['mp3 bytes'], 'take.final.mp3', { type: 'audio/mpeg' });
  Object.defineProperty(input, 'files', { configurable: true, value: [file] });
  await act(async () => input.dispatchEvent(new Event('change', { bubbles: true })));
  await until(() => items().length === 1, 'the imported take');
  expect(await listRecordingsForSong('s1')).toMatchObject([{ label: 'take.final', duration: 3 }]);
  expect((await listRecordingsForSong('s1'))[0]!.blob.type).toBe('audio/mpeg');
});

// The page-level list outlives every test's view: clear what a test left there.
function Sweeper() {
  for (const take of useUnsavedTakes('s1')) dropUnsavedTake(take.key);
  return null;
}
afterEach(() => {
  const sweep = render(<Sweeper />);
  sweep.unmount();
});
