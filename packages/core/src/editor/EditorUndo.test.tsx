// @vitest-environment happy-dom
/// <reference types="node" />
import { userEvent, type UserEvent } from '@testing-library/user-event';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { PreferencesProvider, defaultPreferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { Editor, applyImportedText, type InsertAtCursor, type SetLyrics } from './Editor';

let service: TestService;
let user: TestUser;
let view: Rendered | null = null;
const registered = { insert: null as InsertAtCursor | null, setLyrics: null as SetLyrics | null };

beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
  // The word data is read once, before any list is asked for: on a loaded machine that alone takes long.
  await service
    .client({ token: user.token })
    .rhyme.autocompleteWordsByPrefix.query({ prefix: 'lo', limit: 1 });
}, 180_000);
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
});

const area = () => view!.container.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
const state = () => ({ text: area().value, caret: area().selectionStart });

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 3000 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (text: ${JSON.stringify(area().value)})`);
}

/** The editor over the service, the caret at `caret`, and a keyboard that types into it. */
function show(lyrics: string, caret: number): UserEvent {
  setAuthToken(user.token);
  const preferences = defaultPreferences();
  view = render(
    <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
      <HostBridgeProvider bridge={new FakeHostBridge()}>
        <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
          <Editor
            song={{ id: 's1', title: 'Song', lyrics }}
            onSave={() => Promise.resolve()}
            onRegisterInsert={(insert) => void (registered.insert = insert)}
            onRegisterSetLyrics={(setLyrics) => void (registered.setLyrics = setLyrics)}
          />
        </PreferencesProvider>
      </HostBridgeProvider>
    </trpc.Provider>,
  );
  act(() => {
    area().focus();
    area().setSelectionRange(caret, caret);
    // As a browser tells of a caret placed by a click.
    area().dispatchEvent(new Event('select', { bubbles: true }));
  });
  return userEvent.setup({ document });
}

const UNDO = '{Control>}z{/Control}';
const REDO = '{Control>}{Shift>}Z{/Shift}{/Control}';

describe('each edit the editor makes is one step of Ctrl+Z, and Ctrl+Shift+Z brings it back', () => {
  test.each([
    {
      what: 'Tab',
      lyrics: 'hook',
      caret: 4,
      act: (keys: UserEvent) => keys.keyboard('{Tab}'),
      after: 'hook  ',
    },
    {
      what: 'Enter keeping the indentation',
      lyrics: '  hook',
      caret: 6,
      act: (keys: UserEvent) => keys.keyboard('{Enter}'),
      after: '  hook\n  ',
    },
    {
      what: 'a word picked in a word tool',
      lyrics: 'my',
      caret: 2,
      act: () => act(() => registered.insert!('love')),
      after: 'my love',
    },
    {
      what: 'a line inserted from the AI tab',
      lyrics: 'I walk alone.',
      caret: 13,
      act: () => act(() => registered.insert!('Into the night', 'transcript')),
      after: 'I walk alone. Into the night',
    },
    {
      what: 'an import appended',
      lyrics: 'first',
      caret: 5,
      act: () => act(() => applyImportedText(registered.setLyrics, 'imported', 'append')),
      after: 'first\n\nimported',
    },
  ])('$what', async ({ lyrics, caret, act: edit, after }) => {
    const keys = show(lyrics, caret);
    const before = state();
    await act(() => edit(keys));
    expect(area().value).toBe(after);
    const done = state();
    await act(() => keys.keyboard(UNDO));
    expect(state()).toEqual(before);
    await act(() => keys.keyboard(REDO));
    expect(state()).toEqual(done);
    await act(() => keys.keyboard(UNDO));
    expect(area().value).toBe(before.text);
    expect(view!.container.querySelector('.save-state')?.textContent).toBe('Unsaved changes');
  });

  test('a word taken from the completion list goes back to the letters typed, in one step', async () => {
    const keys = show('', 0);
    await act(() => keys.keyboard('Lov'));
    await until(() => document.querySelector('.autocomplete-item') !== null, 'the word list');
    await act(() => keys.keyboard('{Tab}'));
    expect(area().value).toBe('Love');
    await act(() => keys.keyboard(UNDO));
    expect(state()).toEqual({ text: 'Lov', caret: 3 });
    await act(() => keys.keyboard(UNDO));
    expect(state()).toEqual({ text: '', caret: 0 });
  });
});

test('typing is undone a run at a time: the words of a line, a line break, a Tab; Ctrl+Y redoes', async () => {
  const keys = show('', 0);
  await act(() => keys.keyboard('city lights{Enter}slow'));
  await act(() => keys.keyboard('{Tab}'));
  expect(area().value).toBe('city lights\nslow  ');
  const trail: string[] = [];
  for (let i = 0; i < 4; i += 1) {
    await act(() => keys.keyboard(UNDO));
    trail.push(area().value);
  }
  expect(trail).toEqual(['city lights\nslow', 'city lights\n', 'city lights', '']);
  await act(() => keys.keyboard('{Control>}y{/Control}{Control>}y{/Control}'));
  expect(state()).toEqual({ text: 'city lights\n', caret: 12 });
});

test('backspaces are undone together, with the caret where they began; nothing left to undo changes nothing', async () => {
  const keys = show('', 0);
  await act(() => keys.keyboard('heart'));
  await act(() => keys.keyboard('{Backspace}{Backspace}'));
  expect(area().value).toBe('hea');
  await act(() => keys.keyboard(UNDO));
  expect(state()).toEqual({ text: 'heart', caret: 5 });
  await act(() => keys.keyboard(`${UNDO}${UNDO}${UNDO}`));
  expect(state()).toEqual({ text: '', caret: 0 });
});

test('another song starts with nothing to undo', async () => {
  const keys = show('', 0);
  await act(() => keys.keyboard('mine'));
  view!.rerender(
    <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
      <HostBridgeProvider bridge={new FakeHostBridge()}>
        <PreferencesProvider
          value={{ preferences: defaultPreferences(), updateSection: () => {}, flushPending: () => {} }}
        >
          <Editor song={{ id: 's2', title: 'Other', lyrics: 'theirs' }} onSave={() => Promise.resolve()} />
        </PreferencesProvider>
      </HostBridgeProvider>
    </trpc.Provider>,
  );
  act(() => area().focus());
  await act(() => keys.keyboard(UNDO));
  expect(area().value).toBe('theirs');
});
