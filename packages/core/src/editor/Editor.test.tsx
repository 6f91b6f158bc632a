// @vitest-environment happy-dom
import { act, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { setNotificationHandler } from '../shell/toasts/notify';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import {
  Editor,
  applyImportedText,
  type EditorProps,
  type EditorSong,
  type SetLyrics,
  type SongSaveRequest,
} from './Editor';
import { DiskFullError, SONG_DISK_FULL } from '../storage/diskFull';
import { createDraftJournalStore } from '../storage/draftJournalStore';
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

const area = () => view!.container.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
const title = () => view!.container.querySelector<HTMLTextAreaElement>('#song-title-input')!;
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

/** The texts of the toasts raised from here on, in order. */
function collectToasts(): string[] {
  const texts: string[] = [];
  const release = setNotificationHandler((_kind, message) => void texts.push(message));
  releases.push(release);
  return texts;
}
const releases: (() => void)[] = [];
afterEach(() => {
  for (const release of releases.splice(0)) release();
});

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
    expect(saveState()).toBe('Unsaved changes');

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

  /** An editor whose stored song the test replaces, as a change from elsewhere would; its saves never end. */
  function Restorable() {
    const [song, setSong] = useState(saved);
    useEffect(() => keep.restore(setSong), []);
    return (
      <HostBridgeProvider bridge={new FakeHostBridge()}>
        <PreferencesProvider
          value={{ preferences: defaultPreferences(), updateSection: () => {}, flushPending: () => {} }}
        >
          <Editor song={song} onSave={() => new Promise<void>(() => {})} />
        </PreferencesProvider>
      </HostBridgeProvider>
    );
  }

  test('a change from elsewhere reloads a clean editor and leaves typing in a dirty one, with a notice', () => {
    const toasts = collectToasts();
    view = render(<Restorable />);
    act(() => registry.restore({ ...saved, lyrics: 'restored\n' }));
    expect(area().value).toBe('restored\n');
    expect(saveState()).toBe('Saved');
    expect(toasts).toEqual([]);

    type('restored\nunsaved');
    act(() => registry.restore({ ...saved, lyrics: 'from the other device\n' }));
    expect(area().value).toBe('restored\nunsaved');
    expect(saveState()).toBe('Unsaved changes');
    expect(toasts).toEqual([
      'This song changed on another device. Your version is kept; the other is in its history.',
    ]);
  });

  test('a change from elsewhere on other lines joins the typing of a dirty editor, caret after the typing', () => {
    const toasts = collectToasts();
    view = render(<Restorable />);
    act(() => registry.restore({ ...saved, lyrics: 'first verse\nsecond line\n\nchorus' }));
    type('first verse\nsecond line\n\nchorus\nmy new line');
    act(() =>
      registry.restore({ ...saved, lyrics: 'first verse, changed\nsecond line\n\nchorus\ntheir line' }),
    );
    const merged = 'first verse, changed\nsecond line\n\nchorus\ntheir line\nmy new line';
    expect(area().value).toBe(merged);
    expect(area().selectionStart).toBe(merged.length);
    expect(saveState()).toBe('Unsaved changes');
    expect(toasts).toEqual(['This song changed on another device. Both edits are in the text now.']);
  });

  test('typing kept over a change from elsewhere is saved on the song it was typed on', async () => {
    const requests: SongSaveRequest[] = [];
    const stored = { ...saved, updatedAt: '2026-01-01T00:00:01.000Z' };
    function Restorable() {
      const [song, setSong] = useState<EditorSong>(stored);
      useEffect(() => keep.restore(setSong), []);
      return (
        <HostBridgeProvider bridge={new FakeHostBridge()}>
          <PreferencesProvider
            value={{ preferences: defaultPreferences(), updateSection: () => {}, flushPending: () => {} }}
          >
            <Editor
              song={song}
              onSave={async (request) => void requests.push(request)}
              onRegisterSave={keep.save}
            />
          </PreferencesProvider>
        </HostBridgeProvider>
      );
    }
    collectToasts();
    view = render(<Restorable />);
    type('first\nmine');
    act(() => registry.restore({ ...stored, lyrics: 'theirs\n', updatedAt: '2026-01-01T00:00:09.000Z' }));
    await act(() => registry.save());
    // The service then finds the song changed since that time and keeps the other text as a version.
    expect(requests.map((r) => [r.lyrics, r.baseUpdatedAt])).toEqual([['first\nmine\n', stored.updatedAt]]);
    type('first\nmine\nmore');
    await act(() => registry.save());
    expect(requests[1]).not.toHaveProperty('baseUpdatedAt');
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

  test('a title stays one line: pasted line breaks become spaces and Enter adds none', () => {
    view = render(<Frame song={saved} saves={[]} />);
    setValue(title(), 'Night\ndrive \r\n  home');
    expect(title().value).toBe('Night drive home');
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    act(() => {
      title().dispatchEvent(enter);
    });
    expect(enter.defaultPrevented).toBe(true);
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

describe('failed saves', () => {
  test('a failing store shows the reason, tells once, retries with backoff and keeps the text', async () => {
    const toasts = collectToasts();
    const saves: Deferred[] = [];
    const dirtyLog: boolean[] = [];
    view = render(<Frame song={saved} saves={saves} dirtyLog={dirtyLog} />);
    type('first\nsecond');
    act(() => vi.advanceTimersByTime(5000));
    await act(async () => saves[0]!.reject(new Error('The disk is full.')));
    expect(saveState()).toBe('Not saved: The disk is full.');
    expect(area().value).toBe('first\nsecond');
    expect(dirtyLog.at(-1)).toBe(true);

    // Typing meanwhile neither hurries the retry nor starts the idle wait again.
    type('first\nsecond line');
    act(() => vi.advanceTimersByTime(1999));
    expect(saves).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(saves[1]!.request.lyrics).toBe('first\nsecond line\n');
    await act(async () => saves[1]!.reject(new Error('The disk is full.')));
    act(() => vi.advanceTimersByTime(3999));
    expect(saves).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(saves).toHaveLength(3);
    expect(toasts).toEqual(['Could not save this song.']);

    await act(async () => saves[2]!.resolve());
    expect(saveState()).toBe('Saved');
    expect(area().value).toBe('first\nsecond line');
    expect(dirtyLog.at(-1)).toBe(false);
  });

  test('a save the full disk refused says so in the status line and the notice', async () => {
    const toasts = collectToasts();
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} />);
    type('first');
    act(() => vi.advanceTimersByTime(5000));
    await act(async () => saves[0]!.reject(new DiskFullError()));
    expect(saveState()).toBe(`Not saved: ${SONG_DISK_FULL}`);
    expect(toasts).toEqual([SONG_DISK_FULL]);
  });
});

describe('automatic save while typing without a pause', () => {
  test('saves once the interval has passed since the last save, then again after the next', async () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} />);
    let text = 'first\n';
    const typeForSeconds = (seconds: number) => {
      for (let i = 0; i < seconds; i += 1) {
        text += 'a';
        type(text);
        act(() => vi.advanceTimersByTime(1000));
      }
    };
    typeForSeconds(29);
    expect(saves).toHaveLength(0);
    expect(saveState()).toBe('Unsaved changes');
    typeForSeconds(1);
    expect(saves).toHaveLength(1);
    expect(saves[0]!.request.lyrics).toBe(`${text}\n`);
    await act(async () => saves[0]!.resolve());
    typeForSeconds(29);
    expect(saves).toHaveLength(1);
    typeForSeconds(2);
    expect(saves).toHaveLength(2);
  });

  test('the interval follows its preference; a pause still saves after the idle wait', () => {
    const saves: Deferred[] = [];
    view = render(
      <Frame
        song={saved}
        saves={saves}
        prefs={(p) => {
          p.general.autoSaveIntervalSeconds = 3;
        }}
      />,
    );
    type('first\na');
    act(() => vi.advanceTimersByTime(2000));
    type('first\nab');
    act(() => vi.advanceTimersByTime(1000));
    expect(saves).toHaveLength(1);
  });
});

describe('unsaved edits kept on this device', () => {
  const store = () => createDraftJournalStore('acc-1');
  beforeEach(() => localStorage.clear());

  test('a change is kept within a second, typing on is kept a second behind, and a save removes it', async () => {
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} extra={{ journal: store() }} />);
    type('first\nl');
    act(() => vi.advanceTimersByTime(999));
    expect(store().read('s1')).toMatchObject({ songId: 's1', title: 'Song', lyrics: 'first\nl' });

    // A key every 100 ms: what stood a second ago is always kept.
    let text = 'first\nl';
    const typed: string[] = [];
    for (let i = 0; i < 30; i += 1) {
      text += 'x';
      type(text);
      typed.push(text);
      act(() => vi.advanceTimersByTime(100));
      if (i >= 10) expect(store().read('s1')!.lyrics.length).toBeGreaterThanOrEqual(typed[i - 10]!.length);
    }
    act(() => vi.advanceTimersByTime(5000));
    expect(saves).toHaveLength(1);
    await act(async () => saves[0]!.resolve());
    expect(store().read('s1')).toBeNull();
    act(() => vi.advanceTimersByTime(2000));
    expect(store().read('s1')).toBeNull();
  });

  const record = (over: Record<string, unknown>) =>
    JSON.stringify({
      songId: 's1',
      accountId: 'acc-1',
      title: 'Night drive',
      lyrics: 'first\nkept line',
      writtenAt: '2026-05-02T10:00:00.000Z',
      ...over,
    });
  test.each([
    ['newer than the stored song', record({}), 'first\nkept line', 'Unsaved changes', true],
    [
      'older than the stored song',
      record({ writtenAt: '2026-05-01T09:00:00.000Z' }),
      'first\n',
      'Saved',
      false,
    ],
    [
      'stamped before the stored song by a wrong clock, made on that very version',
      record({ writtenAt: '2026-05-01T09:00:00.000Z', baseUpdatedAt: '2026-05-02T09:00:00.000Z' }),
      'first\nkept line',
      'Unsaved changes',
      true,
    ],
    ['the stored content itself', record({ title: 'Song', lyrics: 'first\n' }), 'first\n', 'Saved', false],
    ['failing its schema', record({ lyrics: 42 }), 'first\n', 'Saved', false],
    ['not JSON', '{"songId": "s1", ', 'first\n', 'Saved', false],
  ])('a kept record %s', (_case, text, shown, state, recovered) => {
    localStorage.setItem('versari_draft_journal:s1:acc-1', text);
    const toasts = collectToasts();
    view = render(
      <Frame
        song={{ ...saved, updatedAt: '2026-05-02T09:00:00.000Z' }}
        saves={[]}
        extra={{ journal: store() }}
      />,
    );
    expect(area().value).toBe(shown);
    expect(saveState()).toBe(state);
    expect(toasts).toEqual(recovered ? ['Recovered unsaved changes to “Night drive”.'] : []);
    expect(title().value).toBe(recovered ? 'Night drive' : 'Song');
    expect(localStorage.getItem('versari_draft_journal:s1:acc-1') !== null).toBe(recovered);
  });

  test('the unsaved new song comes back as the new song', () => {
    store().write({
      songId: 'new',
      title: 'Untitled Song',
      lyrics: 'a new idea',
      writtenAt: '2026-05-02T10:00:00.000Z',
    });
    const toasts = collectToasts();
    view = render(
      <Frame
        song={{ id: DRAFT_SONG_ID, title: 'Untitled Song', lyrics: '' }}
        saves={[]}
        extra={{ journal: store() }}
      />,
    );
    expect(area().value).toBe('a new idea');
    expect(saveState()).toBe('New — unsaved');
    expect(toasts).toEqual(['Recovered an unsaved new song.']);
  });

  test('with local storage full the editor goes on, warns once, and saves as before', async () => {
    const toasts = collectToasts();
    vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    });
    const saves: Deferred[] = [];
    view = render(<Frame song={saved} saves={saves} extra={{ journal: store() }} />);
    type('first\na');
    act(() => vi.advanceTimersByTime(1000));
    type('first\nab');
    act(() => vi.advanceTimersByTime(1000));
    expect(area().value).toBe('first\nab');
    expect(toasts).toEqual(['Could not keep a local copy of your changes.']);
    act(() => vi.advanceTimersByTime(5000));
    expect(saves.map((s) => s.request.lyrics)).toEqual(['first\nab\n']);
    await act(async () => saves[0]!.resolve());
    expect(saveState()).toBe('Saved');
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
    expect(saveState()).toBe('Unsaved changes');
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

describe('marks and gutter', () => {
  const $$ = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
  /** As a mouse selection: React reads the text area's selection on the mouse-up. */
  const select = (start: number, end: number) =>
    act(() => {
      area().focus();
      area().setSelectionRange(start, end);
      area().dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    });

  test('no mark on: no overlay, the text area draws its own text', () => {
    view = render(<Frame song={saved} saves={[]} />);
    expect($$('.editor-overlay')).toHaveLength(0);
    expect($$('.line-number-gutter')).toHaveLength(0);
    expect(area().className).toBe('lyrics-textarea');
  });

  test('a selected word marks its matches; the gutter follows the text and the caret line', () => {
    view = render(
      <Frame
        song={{ ...saved, lyrics: '[Chorus 2]\nlove me\nlovely love' }}
        saves={[]}
        prefs={(p) => {
          p.editor.matchingWordHighlight = true;
          p.editor.showLineNumbers = true;
          p.editor.showStructureLabels = true;
        }}
      />,
    );
    expect(area().className).toBe('lyrics-textarea overlay-drawn with-gutter');
    expect($$('.gutter-row').map((row) => row.textContent)).toEqual(['C2', '2', '3']);
    select(11, 15);
    expect($$('.editor-overlay .match-hl').map((span) => span.textContent)).toEqual(['love', 'love']);
    expect($$('.gutter-row.active').map((row) => row.textContent)).toEqual(['2']);

    // A selection that is not one word marks nothing.
    select(11, 18);
    expect($$('.editor-overlay .match-hl')).toHaveLength(0);

    type('[Chorus 2]\nlove me\nlovely love\nmore');
    expect($$('.gutter-row').map((row) => row.textContent)).toEqual(['C2', '2', '3', '4']);
    expect(view.container.querySelector('.editor-overlay')!.textContent).toBe(
      '[Chorus 2]love melovely lovemore',
    );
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

describe('export', () => {
  test('a clean song exports its stored lyrics byte for byte; unsaved edits export as they stand', async () => {
    const exports: SongSaveRequest[] = [];
    const stored: EditorSong = { id: 's1', title: 'Song', lyrics: 'a line  \nno final newline' };
    view = render(
      <Frame
        song={stored}
        saves={[]}
        extra={{ onExport: (request) => Promise.resolve(void exports.push(request)) }}
      />,
    );
    const exportButton = () =>
      [...view!.container.querySelectorAll('button')].find((b) => b.textContent === 'Export')!;
    click(exportButton());
    type('edited  ');
    click(exportButton());
    await act(async () => {});
    expect(exports.map((e) => e.lyrics)).toEqual(['a line  \nno final newline', 'edited  ']);
  });
});
