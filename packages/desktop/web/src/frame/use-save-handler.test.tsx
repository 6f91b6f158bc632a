// @vitest-environment happy-dom
import { TRPCClientError } from '@trpc/client';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';

import type { SongSaveRequest } from '@versari/core/editor/Editor.tsx';
import { defaultPreferences } from '@versari/core/prefs/index.ts';
import { forgetGoalsTracker, getGoalsTracker } from '@versari/core/shell/goals/index.ts';
import { setNotificationHandler } from '@versari/core/shell/toasts/index.ts';
import { DiskFullError, NEW_SONG_DISK_FULL } from '@versari/core/storage/index.ts';

import { useSaveHandler, type SaveContext } from './use-save-handler';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const stops: (() => void)[] = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

function handlerFor(context: Partial<SaveContext>) {
  const full: SaveContext = {
    accountId: 'acc-1',
    preferences: defaultPreferences(),
    isDraft: true,
    draftLyrics: '',
    keptSong: null,
    songs: [],
    createSong: vi.fn(),
    updateSong: vi.fn(),
    noteSongSaved: vi.fn(),
    onCreated: vi.fn(),
    setSaving: vi.fn(),
    onWordsRecorded: vi.fn(),
    ...context,
  };
  const handler: { save?: (request: SongSaveRequest) => Promise<void> } = {};
  function Probe() {
    handler.save = useSaveHandler(full);
    return null;
  }
  const root = createRoot(document.createElement('div'));
  act(() => root.render(<Probe />));
  stops.push(() => act(() => root.unmount()));
  return { save: handler.save!, context: full };
}

const refusal = (code: string, message: string) =>
  TRPCClientError.from({ error: { code: -32600, message, data: { code } } });

test.each([
  ['FORBIDDEN', 'Your plan allows three songs.', 'Your plan allows three songs.'],
  ['BAD_REQUEST', 'title: too long', 'Could not save this song.'],
  ['none', 'Song sync is not ready yet', 'Could not save this song.'],
  ['disk full', NEW_SONG_DISK_FULL, NEW_SONG_DISK_FULL],
])(
  'a refused create (%s) is told once, then the save rejects with that text',
  async (code, message, shown) => {
    const told: string[] = [];
    stops.push(setNotificationHandler((_kind, text) => void told.push(text)));
    const error =
      code === 'none'
        ? new Error(message)
        : code === 'disk full'
          ? new DiskFullError(message)
          : refusal(code, message);
    const { save, context } = handlerFor({ createSong: vi.fn().mockRejectedValue(error) });
    await expect(save({ id: '__draft__', title: 'Night', lyrics: 'stars\n' })).rejects.toThrow(shown);
    expect(told).toEqual([shown]);
    expect(context.onCreated).not.toHaveBeenCalled();
    expect(context.onWordsRecorded).not.toHaveBeenCalled();
    expect(context.setSaving).toHaveBeenLastCalledWith(false);
  },
);

const createdSong = (id: string, lyrics: string) => ({
  id,
  title: 'Night',
  lyrics,
  createdAt: '2026-05-02T10:00:00.000Z',
  updatedAt: '2026-05-02T10:00:00.000Z',
  deletedAt: null,
  projectIds: [],
});

test('a song saved again before the local list holds it counts only the words added since', async () => {
  forgetGoalsTracker('acc-words');
  const { save, context } = handlerFor({
    accountId: 'acc-words',
    createSong: vi.fn().mockResolvedValue(createdSong('s9', 'stars out\n')),
    updateSong: vi.fn().mockResolvedValue(undefined),
  });
  await save({ id: '__draft__', title: 'Night', lyrics: 'stars out\n' });
  expect(getGoalsTracker('acc-words').getTotalWords()).toBe(2);
  // The frame has opened the created song; its local list does not hold it yet.
  context.isDraft = false;
  await save({ id: 's9', title: 'Night', lyrics: 'stars out tonight\n' });
  expect(getGoalsTracker('acc-words').getTotalWords()).toBe(3);
  await save({ id: 's9', title: 'Night', lyrics: 'stars out tonight again\n' });
  expect(getGoalsTracker('acc-words').getTotalWords()).toBe(4);
});

test('the tenth song created raises the song milestone', async () => {
  forgetGoalsTracker('acc-ten');
  const told: string[] = [];
  stops.push(setNotificationHandler((_kind, text) => void told.push(text)));
  const nine = Array.from({ length: 9 }, (_, i) => createdSong(`s${i}`, ''));
  const { save } = handlerFor({
    accountId: 'acc-ten',
    songs: nine,
    createSong: vi.fn().mockResolvedValue(createdSong('s10', 'ten\n')),
  });
  await save({ id: '__draft__', title: 'Ten', lyrics: 'ten\n' });
  expect(told).toContain('🎉 Song #10 created — milestone reached!');
});

test('the first save of a new song and every later save are reported for backups', async () => {
  const first = handlerFor({ createSong: vi.fn().mockResolvedValue(createdSong('song_new', 'one\n')) });
  await first.save({ id: '__draft__', title: 'Night', lyrics: 'one\n' });
  expect(first.context.noteSongSaved).toHaveBeenCalledWith('song_new');
  const stored = handlerFor({ isDraft: false, songs: [createdSong('song_new', 'one\n')] });
  await stored.save({ id: 'song_new', title: 'Night', lyrics: 'one two\n' });
  expect(stored.context.noteSongSaved).toHaveBeenCalledWith('song_new');
});
