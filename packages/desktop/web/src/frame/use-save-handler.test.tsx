// @vitest-environment happy-dom
import { TRPCClientError } from '@trpc/client';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';

import type { SongSaveRequest } from '@versari/core/editor/Editor.tsx';
import { defaultPreferences } from '@versari/core/prefs/index.ts';
import { setNotificationHandler } from '@versari/core/shell/toasts/index.ts';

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
])(
  'a refused create (%s) is told once, then the save rejects with that text',
  async (code, message, shown) => {
    const told: string[] = [];
    stops.push(setNotificationHandler((_kind, text) => void told.push(text)));
    const error = code === 'none' ? new Error(message) : refusal(code, message);
    const { save, context } = handlerFor({ createSong: vi.fn().mockRejectedValue(error) });
    await expect(save({ id: '__draft__', title: 'Night', lyrics: 'stars\n' })).rejects.toThrow(shown);
    expect(told).toEqual([shown]);
    expect(context.onCreated).not.toHaveBeenCalled();
    expect(context.onWordsRecorded).not.toHaveBeenCalled();
    expect(context.setSaving).toHaveBeenLastCalledWith(false);
  },
);
