// @vitest-environment happy-dom
import { act, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { TRANSCRIPTION_EVENT } from '../audio/native-transcriber';
import session from '../audio/test-data/jfk-tiny-en.events.json';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { Editor, type EditorSong, type InsertAtCursor } from './Editor';
import { DRAFT_SONG_ID } from './editor-text';

const SESSION = session as Record<string, unknown>[];
const [READY, LISTENING] = SESSION;
const FINAL = SESSION[9]!;
const finalWith = (text: string) => ({ ...FINAL, text });
const partialWith = (text: string) => ({ ...SESSION[5], text });
const DIAGNOSTIC = SESSION[2]!;

/** Answers like the real host: stateChange events from the commands, the flush finals before stop's "ready". */
function host(flush: unknown[] = []): FakeHostBridge {
  const bridge: FakeHostBridge = new FakeHostBridge()
    .answer('get_available_models', { value: [] })
    .answer('whisper_initialize', () => bridge.emit(TRANSCRIPTION_EVENT, READY))
    .answer('whisper_start', () => bridge.emit(TRANSCRIPTION_EVENT, LISTENING))
    .answer('whisper_stop', () => bridge.replay(TRANSCRIPTION_EVENT, [...flush, READY]));
  return bridge;
}

let view: Rendered | null = null;
const frame = {
  open: (_song: EditorSong) => {},
  insert: (() => {}) as InsertAtCursor,
};

function Frame({
  bridge,
  song: first,
  prefs,
}: {
  bridge: FakeHostBridge;
  song: EditorSong;
  prefs?: (p: Preferences) => void;
}) {
  const [song, setSong] = useState(first);
  useEffect(() => void (frame.open = setSong), []);
  const preferences = defaultPreferences();
  prefs?.(preferences);
  return (
    <HostBridgeProvider bridge={bridge}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <Editor
          song={song}
          onSave={() => Promise.resolve()}
          onRegisterInsert={(insert) => void (frame.insert = insert)}
        />
      </PreferencesProvider>
    </HostBridgeProvider>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const $ = <T extends Element>(selector: string) => view!.container.querySelector<T>(selector);
const area = () => $<HTMLTextAreaElement>('.lyrics-textarea')!;
const dictateButton = () =>
  [...view!.container.querySelectorAll('button')].find((b) => ['Dictate', 'Stop'].includes(b.textContent!));
const saveState = () => $('.save-state')!.textContent;
const errorLine = () => $('.editor-transcription-error')?.textContent ?? null;

/** Lets the client's chain of host calls run to its end. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}
async function clickDictate() {
  act(() => dictateButton()!.click());
  await settle();
}
const send = (bridge: FakeHostBridge, ...payloads: unknown[]) =>
  act(() => bridge.replay(TRANSCRIPTION_EVENT, payloads));
/** The user puts the caret somewhere with the mouse. */
function placeCaret(at: number) {
  act(() => {
    area().setSelectionRange(at, at);
    area().dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
  });
}
const configSent = (bridge: FakeHostBridge) =>
  bridge.invokes.find((i) => i.command === 'whisper_initialize')?.args?.config as Record<string, unknown>;

const saved: EditorSong = { id: 's1', title: 'Song', lyrics: 'Hello' };

test('Dictate starts a Silero session with the default tuning; Stop ends it', async () => {
  const bridge = host();
  view = render(<Frame bridge={bridge} song={saved} />);
  expect(dictateButton()!.title).toBe('Start real-time dictation with voice commands');
  await clickDictate();

  expect(configSent(bridge)).toEqual({
    modelSize: 'tiny.en',
    language: 'en',
    vadEnabled: true,
    chunkMs: 30,
    rollingBufferMs: 30000,
    partialEmitIntervalMs: 800,
    silenceThresholdMs: 700,
    threads: 4,
    maxTokens: 0,
    initialPrompt: expect.stringContaining('\u2014'),
    vadEngine: 'silero',
    silero: defaultPreferences().recording.silero,
  });
  const button = dictateButton()!;
  expect(button.textContent).toBe('Stop');
  expect(button.classList.contains('recording')).toBe(true);
  expect(button.title).toBe('Stop dictation');

  await clickDictate();
  // Silero was asked for, so the page asks which detector listens.
  expect(bridge.commands()).toEqual([
    'whisper_initialize',
    'whisper_start',
    'whisper_status',
    'whisper_stop',
    'whisper_dispose',
  ]);
  expect(dictateButton()!.textContent).toBe('Dictate');
  expect(dictateButton()!.classList.contains('recording')).toBe(false);
});

test('the recording preferences reach the session', async () => {
  const bridge = host();
  view = render(
    <Frame
      bridge={bridge}
      song={saved}
      prefs={(p) => {
        p.recording.vadEngine = 'energy';
        p.recording.transcriptionLanguage = 'de';
        p.advanced.showVadDebugOverlay = true;
      }}
    />,
  );
  await clickDictate();
  expect(configSent(bridge)).toMatchObject({
    vadEngine: 'energy',
    language: 'de',
    partialEmitIntervalMs: 1500,
    silenceThresholdMs: 1800,
  });
  expect(configSent(bridge)).not.toHaveProperty('silero');
  expect(configSent(bridge)).not.toHaveProperty('debugOverlay');
});

test.each([
  ['the new song', { id: DRAFT_SONG_ID, title: 'Untitled Song', lyrics: '' }],
  ['no song', { id: '', title: '', lyrics: '' }],
])('%s offers no dictation', (_what, song) => {
  view = render(<Frame bridge={host()} song={song} />);
  expect(dictateButton()).toBeUndefined();
});

describe('a running session', () => {
  test('the partial shows at the caret; finals land at the last caret with spacing and case', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={{ ...saved, lyrics: 'Hello\nchorus' }} />);
    placeCaret(5);
    await clickDictate();

    send(bridge, partialWith(' (Music)  and so my  '));
    expect($('.dictation-preview')?.textContent).toBe('and so my');
    send(bridge, finalWith('And so, my fellow Americans'));
    expect($('.dictation-preview')).toBeNull();
    expect(area().value).toBe('Hello and so, my fellow Americans\nchorus');
    // The next final continues where the last one ended, even with the focus elsewhere.
    send(bridge, finalWith('Ask not what your country can do for you.'));
    expect(area().value).toBe(
      'Hello and so, my fellow Americans ask not what your country can do for you.\nchorus',
    );
    expect(area().selectionStart).toBe(75);
    expect(saveState()).toBe('Unsaved changes');
  });

  test('a dictated final closes the word menu opened before it', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={{ ...saved, lyrics: 'Hello there' }} />);
    placeCaret(2);
    await clickDictate();
    act(() => void area().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    expect(document.querySelector('[role="menu"]')).not.toBeNull();
    send(bridge, finalWith('And so'));
    expect(area().value).not.toBe('Hello there');
    expect(document.querySelector('[role="menu"]')).toBeNull();
  });

  test('without a caret seen the text goes to the end', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={{ ...saved, lyrics: 'Verse one.' }} />);
    await clickDictate();
    send(bridge, finalWith('Second line'));
    expect(area().value).toBe('Verse one. Second line');
  });

  test('the recorded session, where the test model heard nothing, leaves the song untouched', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={saved} />);
    await clickDictate();
    send(bridge, ...SESSION.slice(2));
    expect(area().value).toBe('Hello');
    expect(saveState()).toBe('Saved');
    expect($('.vad-overlay')).toBeNull();
  });

  test.each([
    ['scratch that', 'hello world ', 12, 'hello  ', 6],
    ['delete that', 'hello world', 11, 'hello worl', 10],
    ['backspace', 'hello world', 5, 'hell world', 4],
    ['hello world scratch that', 'one two', 7, 'one hello world', 15],
  ])('«%s» at %j caret %i', async (spoken, lyrics, caret, expected, after) => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={{ ...saved, lyrics }} />);
    placeCaret(caret);
    await clickDictate();
    send(bridge, finalWith(spoken));
    expect(area().value).toBe(expected);
    expect(area().selectionStart).toBe(after);
  });

  test('a command flashes its glyph at the caret, then goes', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={{ ...saved, lyrics: 'hello world' }} />);
    await clickDictate();
    send(bridge, finalWith('scratch that'));
    expect($('.dictation-preview--flash')?.textContent).toBe('\u2715');
    act(() => vi.advanceTimersByTime(1500));
    expect($('.dictation-preview')).toBeNull();
  });

  test('scratch with no word before the caret changes nothing', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={{ ...saved, lyrics: '  ' }} />);
    placeCaret(2);
    await clickDictate();
    send(bridge, finalWith('scratch that'));
    expect(area().value).toBe('  ');
    expect(saveState()).toBe('Saved');
  });
});

describe('errors', () => {
  test('a refused start shows the host text; the next Dictate starts clean', async () => {
    const bridge = host();
    bridge.replaceAnswers(
      'whisper_initialize',
      { reject: 'No whisper models found in /home/u/.local/share/versari/models' },
      () => bridge.emit(TRANSCRIPTION_EVENT, READY),
    );
    view = render(<Frame bridge={bridge} song={saved} />);
    await clickDictate();
    expect(errorLine()).toBe('No whisper models found in /home/u/.local/share/versari/models');
    expect(dictateButton()!.textContent).toBe('Dictate');

    await clickDictate();
    expect(errorLine()).toBeNull();
    expect(dictateButton()!.textContent).toBe('Stop');
  });

  test('an unrecoverable error event ends dictation with its message', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={saved} />);
    await clickDictate();
    send(bridge, {
      kind: 'error',
      code: 'inference_failed',
      message: 'whisper_full failed',
      recoverable: true,
    });
    expect(errorLine()).toBeNull();
    send(bridge, { kind: 'error', code: 'capture_failed', message: 'Audio device lost', recoverable: false });
    expect(errorLine()).toBe('Audio device lost');
    expect(dictateButton()!.textContent).toBe('Dictate');
  });
});

describe('without a microphone', () => {
  const NO_DEVICE = 'No audio input device available';
  /** The page's media devices, whose list the test sets and whose change it announces. */
  function fakeDevices() {
    const target = new EventTarget();
    let list: { kind: string }[] = [];
    const devices = Object.assign(target, { enumerateDevices: () => Promise.resolve(list) });
    Object.defineProperty(navigator, 'mediaDevices', { value: devices, configurable: true });
    return {
      change: async (next: { kind: string }[]) => {
        list = next;
        act(() => void target.dispatchEvent(new Event('devicechange')));
        await settle();
      },
    };
  }
  function refusedStart() {
    const bridge = host();
    bridge.replaceAnswers('whisper_start', { reject: NO_DEVICE }, () =>
      bridge.emit(TRANSCRIPTION_EVENT, LISTENING),
    );
    return bridge;
  }
  afterEach(() => {
    Reflect.deleteProperty(navigator, 'mediaDevices');
  });

  test('the error goes when dismissed', async () => {
    view = render(<Frame bridge={refusedStart()} song={saved} />);
    await clickDictate();
    expect(errorLine()).toBe(NO_DEVICE);
    act(() => $<HTMLButtonElement>('.editor-transcription-error [aria-label="Dismiss"]')!.click());
    expect(errorLine()).toBeNull();
  });

  test('the error goes once an input appears, not for another kind of device', async () => {
    const devices = fakeDevices();
    view = render(<Frame bridge={refusedStart()} song={saved} />);
    await clickDictate();
    expect(errorLine()).toBe(NO_DEVICE);
    await devices.change([{ kind: 'audiooutput' }]);
    expect(errorLine()).toBe(NO_DEVICE);
    await devices.change([{ kind: 'audiooutput' }, { kind: 'audioinput' }]);
    expect(errorLine()).toBeNull();
  });

  test('a Silero fallback is said over the text area, as a notice, until dismissed', async () => {
    const bridge = host().answer('whisper_status', {
      value: { vadEngine: 'energy', vadFallback: 'no Silero model file is available' },
    });
    view = render(<Frame bridge={bridge} song={saved} />);
    await clickDictate();
    expect($('.editor-transcription-notice[role="status"]')?.textContent).toBe(
      'The Silero voice detector could not be loaded, so the simpler detector is used.',
    );
    expect(errorLine()).toBeNull();
    act(() => $<HTMLButtonElement>('.editor-transcription-notice [aria-label="Dismiss"]')!.click());
    expect($('.editor-transcription-notice')).toBeNull();
  });

  test('while dictating, "Listening…" and the microphone level stand beside Stop', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={saved} />);
    expect($('.dictate-listening')).toBeNull();
    await clickDictate();
    expect(dictateButton()!.textContent).toBe('Stop');
    expect(dictateButton()!.nextElementSibling?.textContent).toBe('Listening…');
    const meter = () => $('.dictate-listening [role="meter"]');
    // -60 dB and below show nothing, 0 dB fills the bar; -20 dB (an RMS of 0.1) two thirds.
    for (const [level, shown] of [
      [0.1, '67'],
      [1, '100'],
      [0.0005, '0'],
    ] as const) {
      act(() => bridge.emit(TRANSCRIPTION_EVENT, { kind: 'inputLevel', level, timestamp: 1 }));
      expect(meter()?.getAttribute('aria-valuenow')).toBe(shown);
    }
    await clickDictate();
    expect($('.dictate-listening')).toBeNull();
  });
});

describe('switching song', () => {
  test('stops dictation; the old song\u2019s flush final does not land in the new one', async () => {
    const bridge = host([finalWith('words for the first song')]);
    view = render(<Frame bridge={bridge} song={saved} />);
    await clickDictate();
    act(() => frame.open({ id: 's2', title: 'Other', lyrics: 'Other lyrics' }));
    await settle();
    expect(bridge.commands().slice(-2)).toEqual(['whisper_stop', 'whisper_dispose']);
    expect(area().value).toBe('Other lyrics');
    expect(saveState()).toBe('Saved');
    expect(dictateButton()!.textContent).toBe('Dictate');
  });

  test('to the new song, stops dictation and hides the button', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={saved} />);
    await clickDictate();
    act(() => frame.open({ id: DRAFT_SONG_ID, title: 'Untitled Song', lyrics: '' }));
    await settle();
    expect(bridge.commands()).toContain('whisper_dispose');
    expect(dictateButton()).toBeUndefined();
  });
});

describe('the voice-activity overlay', () => {
  const overlayOn = (p: Preferences) => void (p.advanced.showVadDebugOverlay = true);

  test('shows the Silero sample and boundaries while dictating with diagnostics on', async () => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={saved} prefs={overlayOn} />);
    await clickDictate();
    expect(configSent(bridge).debugOverlay).toBe(true);
    expect($('.vad-overlay')).toBeNull();
    send(bridge, ...SESSION.slice(2, 9));
    expect($('.vad-overlay-state')?.textContent).toBe('trailing');
    expect([...view.container.querySelectorAll('.vad-overlay-boundary')].map((b) => b.textContent)).toEqual([
      '\u25A0',
      '\u25B6',
    ]);
    await clickDictate();
    expect($('.vad-overlay')).toBeNull();
  });

  test.each([
    ['the preference off', (p: Preferences) => void p],
    [
      'the energy detector',
      (p: Preferences) => {
        overlayOn(p);
        p.recording.vadEngine = 'energy';
      },
    ],
  ])('stays hidden with %s', async (_what, prefs) => {
    const bridge = host();
    view = render(<Frame bridge={bridge} song={saved} prefs={prefs} />);
    await clickDictate();
    send(bridge, DIAGNOSTIC);
    expect($('.vad-overlay')).toBeNull();
  });
});

describe('insertion in mode "transcript"', () => {
  test('replaces the selection with spacing and case', () => {
    view = render(<Frame bridge={host()} song={{ ...saved, lyrics: 'Hello there friend' }} />);
    act(() => area().setSelectionRange(6, 11));
    act(() => frame.insert('World,', 'transcript'));
    expect(area().value).toBe('Hello world, friend');
    expect(area().selectionStart).toBe(12);
    expect(saveState()).toBe('Unsaved changes');
  });

  test('a text that changes nothing leaves the song clean', () => {
    view = render(<Frame bridge={host()} song={{ ...saved, lyrics: 'end.' }} />);
    act(() => area().setSelectionRange(4, 4));
    act(() => frame.insert('.', 'transcript'));
    act(() => frame.insert('  ', 'transcript'));
    expect(area().value).toBe('end.');
    expect(saveState()).toBe('Saved');
  });
});
