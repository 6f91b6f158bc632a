// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { userEvent } from '@testing-library/user-event';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { PreferencesProvider, defaultPreferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { Editor } from './Editor';

let service: TestService;
let user: TestUser;
let view: Rendered | null = null;

beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
  // The word data is read at the first look-up; on a loaded machine that alone can outlast the page's 30 s
  // deadline.
  await service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'love' });
}, 180_000);
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
});

const text = () => document.body.textContent ?? '';
const area = () => view!.container.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;

async function until(check: () => boolean, what: string) {
  // The first look-up of the file waits for the word data: a bound for a loaded machine.
  for (let i = 0; i < 6000 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${text()}")`);
}

function show(lyrics: string) {
  setAuthToken(user.token);
  const client = createServiceClient(service.url);
  const preferences = defaultPreferences();
  view = render(
    <trpc.Provider client={client} queryClient={createQueryClient()}>
      <HostBridgeProvider bridge={new FakeHostBridge()}>
        <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
          <Editor song={{ id: 's1', title: 'Song', lyrics }} onSave={() => Promise.resolve()} />
        </PreferencesProvider>
      </HostBridgeProvider>
    </trpc.Provider>,
  );
}

function rightClickAt(position: number) {
  act(() => {
    area().setSelectionRange(position, position);
    area().dispatchEvent(
      new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 30 }),
    );
  });
}
const menuItem = () => document.querySelector<HTMLButtonElement>('.context-menu-item');
const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.wlp-result-item')].find(
    (b) => b.querySelector('.wlp-word')?.textContent === label,
  );

describe('the word menu and look-up', () => {
  test('looking up "heart" and picking "apart" replaces exactly the word, caret after it', async () => {
    show('my heart is here');
    rightClickAt(5);
    expect(menuItem()?.textContent).toBe('Look up "heart"');
    act(() => menuItem()!.click());
    expect(menuItem()).toBeNull();
    await until(() => button('apart') !== undefined, 'the rhymes of heart');
    expect(document.querySelector('.wlp-header-word')?.textContent).toBe('heart');
    expect(document.querySelector('.wlp-source-badge')?.textContent).toBe('CMU');
    act(() => button('apart')!.click());
    expect(area().value).toBe('my apart is here');
    expect(area().selectionStart).toBe(8);
    expect(document.querySelector('.wlp-panel')).toBeNull();
    expect(view!.container.querySelector('.save-state')?.textContent).not.toBe('Saved');
  }, 90_000);

  test('a near rhyme from the look-up replaces the word without spaces added', async () => {
    show('heart');
    rightClickAt(2);
    act(() => menuItem()!.click());
    await until(() => button('hard') !== undefined, 'near rhymes of heart');
    act(() => button('hard')!.click());
    expect([area().value, area().selectionStart]).toEqual(['hard', 4]);
  }, 60_000);

  test('a synonym replaces the word from the Synonyms tab', async () => {
    show('a heart');
    rightClickAt(4);
    act(() => menuItem()!.click());
    await until(() => document.querySelector('.wlp-tabs') !== null, 'the look-up');
    const synonymsTab = [...document.querySelectorAll<HTMLButtonElement>('.wlp-tab-button')][1]!;
    act(() => synonymsTab.click());
    await until(() => button('core') !== undefined, 'synonyms of heart');
    act(() => button('core')!.click());
    expect(area().value).toBe('a core');
  }, 60_000);

  test('a two-letter word shows no results and a one-letter word opens no menu', async () => {
    show('I am');
    rightClickAt(0);
    expect(menuItem()).toBeNull();
    rightClickAt(3);
    expect(menuItem()?.textContent).toBe('Look up "am"');
    act(() => menuItem()!.click());
    expect(text()).toContain('No results found for \u201cam\u201d');
  });

  test('from the keys alone: the menu takes the focus, Escape gives it back, Enter looks the word up and types nothing', async () => {
    show('love');
    const user = userEvent.setup({ document });
    act(() => {
      area().focus();
      area().setSelectionRange(2, 2);
    });
    await act(() => user.keyboard('{Shift>}{F10}{/Shift}'));
    expect(menuItem()?.textContent).toBe('Look up "love"');
    expect(document.activeElement).toBe(menuItem());
    await act(() => user.keyboard('{Escape}'));
    expect(menuItem()).toBeNull();
    expect(document.activeElement).toBe(area());

    await act(() => user.keyboard('{ContextMenu}'));
    await act(() => user.keyboard('{ArrowDown}{Enter}'));
    expect(menuItem()).toBeNull();
    await until(() => document.querySelector('.wlp-panel') !== null, 'the look-up of love');
    expect(area().value).toBe('love');
    expect(document.activeElement).toBe(area());
    expect(area().selectionStart).toBe(2);
  }, 60_000);

  test('the context-menu key opens the menu; Escape closes the look-up; a press inside keeps it', async () => {
    show('love');
    act(() => area().setSelectionRange(2, 2));
    const event = new KeyboardEvent('keydown', {
      key: 'F10',
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    act(() => void area().dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    act(() => menuItem()!.click());
    await until(() => document.querySelector('.wlp-header') !== null, 'the look-up of love');
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    act(
      () =>
        void document
          .querySelector('.wlp-header-word')!
          .dispatchEvent(new MouseEvent('mousedown', { bubbles: true })),
    );
    expect(document.querySelector('.wlp-panel')).not.toBeNull();
    act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(document.querySelector('.wlp-panel')).toBeNull();
    expect(area().value).toBe('love');
  }, 60_000);
});
