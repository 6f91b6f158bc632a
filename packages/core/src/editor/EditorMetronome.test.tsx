// @vitest-environment happy-dom
import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import type { MetronomeTick } from '../audio/metronome-engine';
import type { MetronomeSettings } from '../audio/metronome-settings';
import { MetronomeOutputContext } from '../audio/MetronomePanel';
import type { MetronomeAudioOutput } from '../audio/web-audio-sink';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { Editor, type EditorSong, type SongSaveRequest } from './Editor';
import { DRAFT_SONG_ID } from './editor-text';

class SilentOutput implements MetronomeAudioOutput {
  played: MetronomeTick[] = [];
  getCurrentTime = () => Date.now() / 1000;
  playTick(tick: MetronomeTick): void {
    this.played.push(tick);
  }
  ensureContext = async () => ({ state: 'running' });
  loadSamples = async () => undefined;
  close = () => {};
}

let view: Rendered | null = null;
let output: SilentOutput;
beforeEach(() => {
  vi.useFakeTimers();
  output = new SilentOutput();
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

const settings: MetronomeSettings = {
  enabled: true,
  bpm: 100,
  timeSignatureBeats: 3,
  timeSignatureUnit: 4,
  subdivisionMode: 'quarter',
  soundId: 'woodblock',
  volume: 0.6,
  swingPercent: 0,
  accentPattern: [2, 1, 1],
  audibleDuringRecording: true,
  countInBars: 0,
};

/** The frame: keeps what was saved and hands the song back as stored. */
function Frame({
  initial,
  saves,
  prefs,
}: {
  initial: EditorSong;
  saves: SongSaveRequest[];
  prefs?: (p: Preferences) => void;
}) {
  const [song, setSong] = useState(initial);
  const preferences = defaultPreferences();
  prefs?.(preferences);
  return (
    <HostBridgeProvider bridge={new FakeHostBridge()}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <MetronomeOutputContext.Provider value={() => output}>
          <Editor
            song={song}
            onSave={(request) => {
              saves.push(request);
              setSong((s) => ({
                ...s,
                title: request.title,
                lyrics: request.lyrics,
                metronomeSettings: request.metronomeSettings,
              }));
            }}
          />
        </MetronomeOutputContext.Provider>
      </PreferencesProvider>
    </HostBridgeProvider>
  );
}

const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const byTitle = (title: string) => $(`[title="${title}"]`);
const saveState = () => $('.save-state')!.textContent;
function type(text: string) {
  act(() => {
    const area = $('.lyrics-textarea') as HTMLTextAreaElement;
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, text);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('the compact metronome in the editor', () => {
  test.each([
    { what: 'the new song', id: DRAFT_SONG_ID },
    { what: 'no song', id: '' },
  ])('not for $what', ({ id }) => {
    view = render(<Frame initial={{ id, title: 'Untitled Song', lyrics: '' }} saves={[]} />);
    expect($('.metronome-panel')).toBeNull();
  });

  test('a saved song shows it between the status line and the text, compact, with its settings', () => {
    view = render(
      <Frame initial={{ id: 's1', title: 'Song', lyrics: 'la', metronomeSettings: settings }} saves={[]} />,
    );
    const panel = $('.metronome-panel')!;
    expect(panel.className).toBe('metronome-panel compact');
    expect(panel.previousElementSibling!.className).toBe('song-meta');
    expect(panel.nextElementSibling!.className).toContain('editor-textarea-wrapper');
    expect($('.metronome-summary')!.textContent).toBe('100 BPM · 3/4 · Woodblock');
  });

  test('a tempo change marks the song dirty and the save carries the whole block', async () => {
    const saves: SongSaveRequest[] = [];
    view = render(
      <Frame
        initial={{ id: 's1', title: 'Song', lyrics: 'la', metronomeSettings: settings }}
        saves={saves}
      />,
    );
    act(() => byTitle('Expand')!.click());
    act(() => byTitle('Increase BPM (+1)')!.click());
    expect(saveState()).toBe('Unsaved changes');
    act(() => vi.advanceTimersByTime(5000));
    expect(saves).toHaveLength(1);
    expect(saves[0]!.metronomeSettings).toEqual({ ...settings, bpm: 101 });
    await act(async () => {});
    expect(saveState()).toBe('Saved');
  });

  test('a song without a block is saved with one only after the user changes something', async () => {
    const saves: SongSaveRequest[] = [];
    view = render(<Frame initial={{ id: 's1', title: 'Song', lyrics: 'la' }} saves={saves} />);
    type('la la');
    act(() => vi.advanceTimersByTime(5000));
    expect(saves[0]!.metronomeSettings).toBeUndefined();
    await act(async () => {});
    act(() => byTitle('Enable metronome')!.click());
    act(() => vi.advanceTimersByTime(5000));
    expect(saves[1]!.metronomeSettings).toMatchObject({ enabled: true, bpm: 120, soundId: 'click' });
  });

  test('a metronome change while dirty restarts the automatic-save wait', () => {
    const saves: SongSaveRequest[] = [];
    view = render(
      <Frame
        initial={{ id: 's1', title: 'Song', lyrics: 'la', metronomeSettings: settings }}
        saves={saves}
      />,
    );
    act(() => byTitle('Expand')!.click());
    type('la la');
    act(() => vi.advanceTimersByTime(4000));
    act(() => byTitle('Increase BPM (+1)')!.click());
    act(() => vi.advanceTimersByTime(4999));
    expect(saves).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(saves).toHaveLength(1);
    // Saving ends the text with a line break.
    expect(saves[0]).toMatchObject({ lyrics: 'la la\n', metronomeSettings: { bpm: 101 } });
  });

  test('it starts by itself when the stored song has it switched on and the preference asks', async () => {
    view = render(
      <Frame
        initial={{ id: 's1', title: 'Song', lyrics: 'la', metronomeSettings: settings }}
        saves={[]}
        prefs={(p) => (p.metronome.autoStartWithSong = true)}
      />,
    );
    await act(async () => {});
    expect(byTitle('Stop')).not.toBeNull();
    expect(output.played).toHaveLength(1);
  });

  test('switched off in the stored song, it waits for Start even with the preference on', async () => {
    view = render(
      <Frame
        initial={{
          id: 's1',
          title: 'Song',
          lyrics: 'la',
          metronomeSettings: { ...settings, enabled: false },
        }}
        saves={[]}
        prefs={(p) => (p.metronome.autoStartWithSong = true)}
      />,
    );
    await act(async () => {});
    act(() => byTitle('Enable metronome')!.click());
    await act(async () => {});
    expect(byTitle('Start')).not.toBeNull();
    expect(output.played).toHaveLength(0);
  });
});
