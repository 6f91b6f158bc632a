// @vitest-environment happy-dom
import { act, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import {
  Editor,
  applyImportedText,
  type EditorProps,
  type EditorSong,
  type SetLyrics,
  type SongSaveRequest,
} from './Editor';
import { DRAFT_SONG_ID } from './editor-text';
import type * as TextStatsModule from './text-stats';

// Counts the statistics runs; the status line must not recount an unchanged text.
const statsRuns = vi.hoisted(() => ({ count: 0 }));
vi.mock('./text-stats', async (importOriginal) => {
  const actual = await importOriginal<typeof TextStatsModule>();
  return {
    ...actual,
    textStats: (text: string) => {
      statsRuns.count += 1;
      return actual.textStats(text);
    },
  };
});

let view: Rendered | null = null;

/** What the editor registered with the frame, as the frame keeps it. */
const registry = {
  setLyrics: (() => {}) as SetLyrics,
  save: () => Promise.resolve(),
  insert: (_text: string) => {},
  restore: (_song: EditorSong) => {},
};
const keep = {
  setLyrics: (f: SetLyrics) => void (registry.setLyrics = f),
  save: (f: () => Promise<void>) => void (registry.save = f),
  insert: (f: (text: string) => void) => void (registry.insert = f),
  restore: (f: (song: EditorSong) => void) => void (registry.restore = f),
};

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

interface Deferred {
  request: SongSaveRequest;
  /** With an id, the frame created the song: it comes back under that id. */
  resolve(createdId?: string): void;
  reject(error: Error): void;
}

/** Plays the frame: saves resolve when the test says so, then the stored lyrics come back as the song's. */
function Frame(props: {
  song: EditorSong;
  saves: Deferred[];
  prefs?: (p: Preferences) => void;
  extra?: Partial<EditorProps>;
  dirtyLog?: boolean[];
}) {
  const [song, setSong] = useState(props.song);
  const preferences = defaultPreferences();
  props.prefs?.(preferences);
  return (
    <HostBridgeProvider bridge={new FakeHostBridge()}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <Editor
          song={song}
          onSave={(request) =>
            new Promise<void>((resolve, reject) => {
              props.saves.push({
                request,
                resolve: (createdId?: string) => {
                  setSong((s) => ({
                    ...s,
                    id: createdId ?? s.id,
                    title: request.title,
                    lyrics: request.lyrics,
                  }));
                  resolve();
                },
                reject,
              });
            })
          }
          onRegisterSetLyrics={keep.setLyrics}
          onRegisterSave={keep.save}
          onRegisterInsert={keep.insert}
          onDirtyChange={(d) => void props.dirtyLog?.push(d)}
          {...props.extra}
        />
      </PreferencesProvider>
    </HostBridgeProvider>
  );
}

const area = () => view!.container.querySelector<HTMLTextAreaElement>('textarea')!;
const title = () => view!.container.querySelector<HTMLInputElement>('#song-title-input')!;
const saveButton = () =>
  [...view!.container.querySelectorAll('button')].find((b) =>
    ['Save', 'Create', 'Saving...'].includes(b.textContent!),
  )!;
const saveState = () => view!.container.querySelector('.save-state')!.textContent;

function setValue(el: HTMLTextAreaElement | HTMLInputElement, value: string, caret = value.length) {
  act(() => {
    const proto =
      el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    if (el instanceof HTMLTextAreaElement) el.setSelectionRange(caret, caret);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const type = (value: string, caret?: number) => setValue(area(), value, caret);
const click = (el: HTMLElement) => act(() => el.click());
function key(keyName: string, shiftKey = false): boolean {
  const event = new KeyboardEvent('keydown', { key: keyName, shiftKey, bubbles: true, cancelable: true });
  act(() => {
    area().dispatchEvent(event);
  });
  return event.defaultPrevented;
}

const saved: EditorSong = { id: 's1', title: 'Song', lyrics: 'first\n' };

describe('saving', () => {
  test('typing during a late automatic save survives with its caret', async () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} />);
    type('first\nmy love ');
    act(() => vi.advanceTimersByTime(5000));
    expect(saves.map((s) => s.request.lyrics)).toEqual(['first\nmy love\n']);
    expect(area().value).toBe('first\nmy love ');

    type('first\nmy love x', 14);
    await act(async () => saves[0]!.resolve());
    expect(area().value).toBe('first\nmy love x');
    expect(area().selectionStart).toBe(14);
    expect(saveState()).toBe('Saving...');

    // The edit made meanwhile is saved by the next pause.
    act(() => vi.advanceTimersByTime(5000));
    expect(saves[1]!.request.lyrics).toBe('first\nmy love x\n');
    await act(async () => saves[1]!.resolve());
    expect(saveState()).toBe('Saved');
  });

  test('a rejected save keeps the text and the dirty flag', async () => {
    const saves: Deferred[] = [];
    const dirtyLog: boolean[] = [];
    view = render(<Frame song={saved} saves={saves} dirtyLog={dirtyLog} />);
    type('first\nsecond');
    click(saveButton());
    expect(saves).toHaveLength(1);
    await act(async () => saves[0]!.reject(new Error('offline')));
    expect(area().value).toBe('first\nsecond\n');
    expect(dirtyLog.at(-1)).toBe(true);
    expect(saveButton().disabled).toBe(false);
    expect(saveButton().className).toBe('primary');
  });

  test('a manual save that rewrites the text keeps the caret', async () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} />);
    type('ab  \ncd  ', 2);
    click(saveButton());
    expect(area().value).toBe('ab\ncd\n');
    expect(area().selectionStart).toBe(2);
    await act(async () => saves[0]!.resolve());
    expect(area().value).toBe('ab\ncd\n');
    expect(saveState()).toBe('Saved');
    expect(saveButton().disabled).toBe(true);
  });

  test('a version restore from elsewhere reloads the text', async () => {
    const saves: Deferred[] = [];
    function Restorable() {
      const [song, setSong] = useState(saved);
      useEffect(() => keep.restore(setSong), []);
      return (
        <HostBridgeProvider bridge={new FakeHostBridge()}>
          <PreferencesProvider
            value={{ preferences: defaultPreferences(), updateSection: () => {}, flushPending: () => {} }}
          >
            <Editor song={song} onSave={() => new Promise<void>(() => saves.length)} />
          </PreferencesProvider>
        </HostBridgeProvider>
      );
    }
    view = render(<Restorable />);
    type('first\nunsaved');
    act(() => registry.restore({ ...saved, lyrics: 'restored\n' }));
    expect(area().value).toBe('restored\n');
    expect(saveState()).toBe('Saved');
  });

  test('keys typed while the new song is being created stay, and are saved under its new id', async () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={{ id: DRAFT_SONG_ID, title: 'Untitled Song', lyrics: '' }} saves={saves} />);
    type('idea');
    click(saveButton());
    expect(saves.map((s) => s.request.lyrics)).toEqual(['idea\n']);
    type('idea\nmore', 9);
    await act(async () => saves[0]!.resolve('s9'));
    expect(area().value).toBe('idea\nmore');
    expect(saveButton().textContent).toBe('Save');
    act(() => vi.advanceTimersByTime(5000));
    expect(saves[1]!.request).toMatchObject({ id: 's9', lyrics: 'idea\nmore\n' });
  });

  test('the unsaved new song never saves itself', () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={{ id: DRAFT_SONG_ID, title: 'Untitled Song', lyrics: '' }} saves={saves} />);
    expect(saveState()).toBe('New');
    type('idea');
    act(() => vi.advanceTimersByTime(60_000));
    expect(saves).toHaveLength(0);
    expect(saveButton().textContent).toBe('Create');
    expect(saveState()).toBe('New — unsaved');
  });

  test('a blank title blocks every save with one message', async () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} />);
    setValue(title(), '   ');
    type('more');
    act(() => vi.advanceTimersByTime(10_000));
    expect(saves).toHaveLength(0);
    expect(saveButton().disabled).toBe(true);
    const status = view.container.querySelector('#song-title-input-error')!;
    expect(status.getAttribute('role')).toBe('status');
    expect(status.textContent).toBe('Enter a title to save this song.');
    await expect(registry.save()).rejects.toThrow('A song needs a title before it can be saved.');
  });

  test('automatic save waits for the configured pause', () => {
    const saves: Deferred[] = [];
    view = render(
      <Frame
        song={saved}
        saves={saves}
        prefs={(p) => {
          p.general.autoSaveIdleSeconds = 0;
        }}
      />,
    );
    type('a');
    act(() => vi.advanceTimersByTime(999));
    expect(saves).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(saves).toHaveLength(1);
  });
});

describe('labels and states', () => {
  test.each([
    [{ isSaving: true }, 'Saving...', 'Saving...'],
    [{ isSyncPending: true }, 'Save', 'Saved · syncing…'],
    [{}, 'Save', 'Saved'],
  ])('%j', (extra, label, state) => {
    view = render(<Frame song={saved} saves={[]} extra={extra} />);
    expect(saveButton().textContent).toBe(label);
    expect(saveButton().getAttribute('aria-label')).toBe(label);
    expect(saveState()).toBe(state);
  });

  test('status items follow the preferences', () => {
    view = render(
      <Frame
        song={{ ...saved, bpm: 96, key: 'A minor', genre: 'Folk', lyrics: 'one two\n' }}
        saves={[]}
        prefs={(p) => {
          p.editor.showCharacterCount = true;
          p.editor.showLineCount = true;
          p.editor.showReadingTime = true;
        }}
      />,
    );
    const items = [...view.container.querySelectorAll('.song-meta span')].map((s) => s.textContent);
    expect(items).toEqual([
      'BPM: 96',
      'Key: A minor',
      'Folk',
      '2 words',
      '8 chars',
      '2 lines',
      '1 min read',
      'Saved',
    ]);
  });
});

describe('insertion', () => {
  test('append import goes after the unsaved edits', () => {
    view = render(<Frame song={saved} saves={[]} />);
    type('first\nunsaved');
    act(() => applyImportedText(registry.setLyrics, 'imported', 'append'));
    expect(area().value).toBe('first\nunsaved\n\nimported');
    expect(saveState()).toBe('Saving...');
  });

  test('a word pick lands at the caret with a space and takes the focus', () => {
    view = render(<Frame song={{ ...saved, lyrics: 'my\nheart' }} saves={[]} />);
    act(() => area().setSelectionRange(2, 2));
    act(() => registry.insert('love'));
    expect(area().value).toBe('my love\nheart');
    expect(area().selectionStart).toBe(7);
    expect(document.activeElement).toBe(area());
  });

  test('without a song everything is disabled and insertions are ignored', () => {
    view = render(<Frame song={{ id: '', title: '', lyrics: '' }} saves={[]} />);
    expect(area().disabled).toBe(true);
    expect(title().disabled).toBe(true);
    expect(area().placeholder).toBe('Click "New Song" to start writing');
    act(() => registry.insert('love'));
    act(() => registry.setLyrics('x'));
    expect(area().value).toBe('');
    expect(view.container.querySelector('#song-title-input-error')).toBeNull();
  });
});

describe('keys', () => {
  test('Enter keeps the line indentation; Tab indents; Shift+Tab is left alone', () => {
    view = render(<Frame song={{ ...saved, lyrics: '' }} saves={[]} />);
    type('  hook');
    expect(key('Enter')).toBe(true);
    expect(area().value).toBe('  hook\n  ');
    expect(area().selectionStart).toBe(9);
    expect(key('Tab')).toBe(true);
    expect(area().value).toBe('  hook\n    ');
    expect(key('Tab', true)).toBe(false);
  });

  test('Enter on an unindented line acts normally', () => {
    view = render(<Frame song={saved} saves={[]} />);
    type('hook');
    expect(key('Enter')).toBe(false);
  });
});

describe('dropping', () => {
  function drag(type: string, types: string[], files = 0): boolean {
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', {
      value: { types, files: { length: files }, dropEffect: 'none' },
    });
    act(() => {
      view!.container.querySelector('.editor-textarea-wrapper')!.dispatchEvent(event);
    });
    return event.defaultPrevented;
  }

  test('dropped files open the import once; dragged text imports nothing', () => {
    const onImport = vi.fn();
    view = render(<Frame song={saved} saves={[]} extra={{ onImport }} />);
    expect(drag('dragenter', ['Files'])).toBe(true);
    expect(view.container.querySelector('.drop-target-caption')?.textContent).toBe('Drop to import file');
    drag('drop', ['Files'], 1);
    expect(onImport).toHaveBeenCalledTimes(1);
    expect(view.container.querySelector('.drop-target')).toBeNull();

    drag('dragenter', ['text/plain']);
    expect(view.container.querySelector('.drop-target')).toBeNull();
    drag('drop', ['text/plain']);
    expect(onImport).toHaveBeenCalledTimes(1);
    expect(area().value).toBe('first\n');
  });
});

describe('look', () => {
  const root = () => view!.container.querySelector<HTMLElement>('.lyrics-editor')!;

  test('the editor variables sit on the root; wrapping and tab width reach the text area', () => {
    view = render(
      <Frame
        song={saved}
        saves={[]}
        prefs={(p) => {
          p.appearance.theme = 'light';
          p.appearance.editorFontSize = 20;
          p.editor.wordWrap = false;
          p.editor.tabWidth = 4;
        }}
      />,
    );
    const style = root().style;
    expect(style.getPropertyValue('--editor-font-size')).toBe('20px');
    expect(style.getPropertyValue('--editor-white-space')).toBe('pre');
    expect(style.getPropertyValue('--editor-tab-size')).toBe('4');
    // Auto caret colour on the light theme's white background.
    expect(style.getPropertyValue('--editor-caret-color')).toBe('#1A1A2E');
    expect(area().style.whiteSpace).toBe('pre');
    expect(area().style.overflowX).toBe('auto');
    expect(area().style.tabSize).toBe('4');
  });
});

test('the statistics run once per change of the text, not on every render', () => {
  const preferences = defaultPreferences();
  const value = { preferences, updateSection: () => {}, flushPending: () => {} };
  const bridge = new FakeHostBridge();
  // A frame that hands a new song object on every render.
  const Parent = (_: { tick: number }) => (
    <HostBridgeProvider bridge={bridge}>
      <PreferencesProvider value={value}>
        <Editor song={{ ...saved }} onSave={() => undefined} />
      </PreferencesProvider>
    </HostBridgeProvider>
  );
  view = render(<Parent tick={0} />);
  const afterMount = statsRuns.count;
  view.rerender(<Parent tick={1} />);
  view.rerender(<Parent tick={2} />);
  expect(statsRuns.count).toBe(afterMount);
  type('first\nline');
  expect(statsRuns.count).toBe(afterMount + 1);
  expect(view.container.querySelector('.song-meta')!.textContent).toContain('2 words');
});
