// @vitest-environment happy-dom
/// <reference types="node" />
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { TRANSCRIPTION_EVENT } from '../audio/native-transcriber';
import session from '../audio/test-data/jfk-tiny-en.events.json';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { Editor } from './Editor';

let endpoint: FakeAiEndpoint;
let service: TestService;
let user: TestUser;
let view: Rendered | null = null;
/** The prefixes the page asked the service to complete, in order. */
let prefixesAsked: string[] = [];

beforeAll(async () => {
  endpoint = await startFakeAiEndpoint();
  service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
  user = await service.createUser();
  // The word data is read once; the first completion must not wait for it on a loaded machine, where reading it
  // alone may take over a minute.
  await service
    .client({ token: user.token })
    .rhyme.autocompleteWordsByPrefix.query({ prefix: 'wa', limit: 1 });
}, 180_000);
afterAll(async () => {
  await service.stop();
  await endpoint.stop();
});
beforeEach(() => {
  prefixesAsked = [];
  const realFetch = globalThis.fetch;
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    const url = new URL(String(input instanceof Request ? input.url : input));
    if (url.pathname.includes('rhyme.autocompleteWordsByPrefix')) {
      const inputs = JSON.parse(url.searchParams.get('input') ?? '{}') as Record<
        string,
        { json: { prefix: string } }
      >;
      for (const call of Object.values(inputs)) prefixesAsked.push(call.json.prefix);
    }
    return realFetch(input, init);
  });
  endpoint.reply({ kind: 'content', content: 'A line' });
});
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  vi.restoreAllMocks();
});

const area = () => view!.container.querySelector<HTMLTextAreaElement>('.lyrics-textarea')!;
const rows = () => [...document.querySelectorAll('.autocomplete-item')].map((row) => row.textContent);
const candidates = () =>
  [...document.querySelectorAll('.inline-suggestion-popover__item')].map((row) => row.textContent);
const wait = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 3000 && !check(); i += 1) await wait(10);
  if (!check()) throw new Error(`never: ${what} (text: ${JSON.stringify(area().value)})`);
}

function show(lyrics: string, prefs?: (p: Preferences) => void, bridge = new FakeHostBridge()) {
  setAuthToken(user.token);
  const preferences = defaultPreferences();
  prefs?.(preferences);
  view = render(
    <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
      <HostBridgeProvider bridge={bridge}>
        <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
          <Editor
            song={{ id: 's1', title: 'Song', lyrics, genre: 'g'.repeat(60), bpm: 30 }}
            onSave={() => Promise.resolve()}
          />
        </PreferencesProvider>
      </HostBridgeProvider>
    </trpc.Provider>,
  );
}

/** Types as the browser does: the new value and caret, then the input event; the check runs on the next frame. */
async function type(value: string, caret = value.length) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area(), value);
    area().setSelectionRange(caret, caret);
    area().dispatchEvent(new Event('input', { bubbles: true }));
  });
  await frame();
}

/** A key-down on the text area; answers whether the editor prevented the default. */
function key(name: string): boolean {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  act(() => void area().dispatchEvent(event));
  return event.defaultPrevented;
}

function moveCaret(to: number) {
  act(() => {
    area().setSelectionRange(to, to);
    area().dispatchEvent(new Event('select', { bubbles: true }));
  });
}

describe('word completion', () => {
  test('"l", "o", "v" typed quickly ask once, for "lov"; Tab puts in the first word in the typed case', async () => {
    show('');
    await type('L');
    await type('Lo');
    await type('Lov');
    await until(() => rows().length > 0, 'the word list');
    expect(prefixesAsked).toEqual(['Lov']);
    expect(rows()[0]).toBe('Love');
    expect(document.querySelector('[role="listbox"][aria-label="Word suggestions"]')).not.toBeNull();
    expect(key('ArrowDown')).toBe(true);
    expect(document.querySelector('.autocomplete-item.selected')?.textContent).toBe(rows()[1]);
    expect(key('ArrowUp')).toBe(true);
    expect(key('Tab')).toBe(true);
    expect(area().value).toBe('Love');
    expect(rows()).toEqual([]);
    // The caret the accept placed does not ask again.
    await wait(500);
    expect(prefixesAsked).toEqual(['Lov']);
  });

  test('a single letter asks nothing; Escape closes the list; Enter in word mode is a line break', async () => {
    show('');
    await type('l');
    await wait(400);
    expect(prefixesAsked).toEqual([]);
    await type('wal');
    await until(() => rows().length > 0, 'the word list');
    expect(key('Enter')).toBe(false);
    expect(rows().length).toBeGreaterThan(0);
    key('Escape');
    expect(rows()).toEqual([]);
  });

  test('a caret moved away before the answer, and an empty answer, leave the list closed', async () => {
    show('');
    await type('lov');
    moveCaret(1);
    await wait(600);
    expect(rows()).toEqual([]);
    await type('zzq');
    await until(() => prefixesAsked.includes('zzq'), 'the question for zzq');
    await wait(300);
    expect(rows()).toEqual([]);
  });

  test('"[" at a line start offers the five next headers without the service; Enter puts one on its own line', async () => {
    show('[Verse 1]\nla\n[Chorus]\nla\n');
    await type('[Verse 1]\nla\n[Chorus]\nla\n  [');
    expect(rows()).toEqual(['[Verse 2]', '[Chorus 2]', '[Pre-Chorus]', '[Bridge]', '[Outro]']);
    key('ArrowDown');
    expect(key('Enter')).toBe(true);
    await frame();
    expect(area().value).toBe('[Verse 1]\nla\n[Chorus]\nla\n  [Chorus 2]\n');
    expect(area().selectionStart).toBe(area().value.length);
    await type('[Verse 1]\nla\n[Chorus]\nla\n  [Chorus 2]\n[ch');
    expect(rows()).toEqual(['[Chorus 3]']);
    await wait(400);
    expect(prefixesAsked).toEqual([]);
  });

  test('keys faster than frames: "]" then Enter ends the typed header with a line break, not with a pick', async () => {
    show('');
    await type('[');
    expect(rows()).toHaveLength(5);
    // The rest of the header and Enter arrive before the next frame, as a fast typist's or a driver's keys do.
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(
        area(),
        '[Chorus 2]',
      );
      area().setSelectionRange(10, 10);
      area().dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(key('Enter')).toBe(false);
    expect(area().value).toBe('[Chorus 2]');
    expect(rows()).toEqual([]);
  });

  test('"[xyz" matches no header, so the word after the bracket is completed', async () => {
    show('');
    await type('[xyz');
    await until(() => prefixesAsked.length > 0, 'a word question');
    expect(prefixesAsked).toEqual(['xyz']);
  });

  test('a header list opened while a word answer is due outlives that answer', async () => {
    show('');
    await type('ab');
    await wait(100);
    await type('ab\n[');
    expect(rows()).toHaveLength(5);
    await wait(700);
    expect(rows()).toHaveLength(5);
    expect(prefixesAsked).toEqual([]);
  });

  test('the list closes when the focus leaves the editor, and one still due then never opens', async () => {
    show('');
    act(() => area().focus());
    await type('Lov');
    await until(() => rows().length > 0, 'the word list');
    act(() => area().blur());
    expect(rows()).toEqual([]);

    act(() => area().focus());
    await type('Love wa');
    act(() => area().blur());
    await wait(700);
    expect(rows()).toEqual([]);
    expect(prefixesAsked).toEqual(['Lov']);
  });
});

describe('inline AI suggestions', () => {
  const inlineOn =
    (prefetch = false, delay = 300) =>
    (p: Preferences) => {
      p.ai.inlineSuggestions = true;
      p.ai.prefetchSuggestions = prefetch;
      p.ai.inlineSuggestionDelay = delay;
    };

  test('Tab at a sentence end shows the first three usable candidates; "1" puts it on a new line', async () => {
    endpoint.reply({ kind: 'content', content: 'One\n\nTwo\nThree\nFour' });
    show('', inlineOn());
    const before = endpoint.requests.length;
    await type('I walk alone.');
    expect(key('Tab')).toBe(true);
    await until(() => candidates().length > 0, 'candidates');
    expect(candidates()).toEqual(['1.One', '2.Two', '3.Three']);
    // The song's out-of-range bpm and genre are left out rather than refused.
    const sent = (endpoint.requests[before]!.body as { messages: { content: string }[] }).messages[0]!
      .content;
    expect(sent).not.toContain('BPM');
    expect(sent).not.toContain('genre');
    expect(key('1')).toBe(true);
    await frame();
    expect(area().value).toBe('I walk alone.\nOne');
    expect(area().selectionStart).toBe('I walk alone.\nOne'.length);
    expect(candidates()).toEqual([]);
  });

  test('an open line is completed in place; "2" with one candidate dismisses and is typed', async () => {
    endpoint.reply({ kind: 'content', content: 'beside the river' });
    show('', inlineOn());
    // A comma ends no word, so no word list opens over the candidates however slow the machine.
    await type('la la la\nI walk,');
    key('Tab');
    await until(() => candidates().length === 1, 'one candidate');
    expect(key('2')).toBe(false);
    expect(candidates()).toEqual([]);
    key('Tab');
    await until(() => candidates().length === 1, 'the candidate again');
    key('Enter');
    await frame();
    expect(area().value).toBe('la la la\nI walk, beside the river');
  });

  test('without candidates Tab indents, and a failed request leaves the keys working', async () => {
    endpoint.reply({ kind: 'status', status: 500 });
    show('', inlineOn());
    await type('I walk alone.');
    const before = endpoint.requests.length;
    expect(key('Tab')).toBe(true);
    await until(() => endpoint.requests.length > before, 'the request');
    await until(() => document.querySelector('.inline-suggestion-popover') === null, 'the popover closing');
    expect(key('Enter')).toBe(false);
    await type('hi');
    expect(key('Tab')).toBe(true);
    await frame();
    expect(area().value).toBe('hi  ');
  });

  test('typing aborts the request on its way, and its late answer is ignored', async () => {
    endpoint.reply({ kind: 'content', content: 'Old', delayMs: 400 });
    show('', inlineOn());
    await type('I walk alone.');
    const before = endpoint.requests.length;
    key('Tab');
    const first = await endpoint.received(before + 1);
    endpoint.reply({ kind: 'content', content: 'New' });
    await type('I walk alone. ');
    expect(await first.closed).toEqual({ abandoned: true });
    key('Tab');
    await until(() => candidates().length > 0, 'the new candidate');
    await wait(500);
    expect(candidates()).toEqual(['1.New']);
  });

  test('after an accept, typing does not prefetch for a while, but Tab asks at once', async () => {
    endpoint.reply({ kind: 'content', content: 'Next line' });
    show('', inlineOn(true));
    await type('I walk alone.');
    const before = endpoint.requests.length;
    await endpoint.received(before + 1);
    // Its answer is kept, not shown, until Tab.
    await wait(300);
    expect(candidates()).toEqual([]);
    const afterPrefetch = endpoint.requests.length;
    key('Tab');
    await until(() => candidates().length === 1, 'the prefetched candidate');
    expect(endpoint.requests.length).toBe(afterPrefetch);
    key('Enter');
    await frame();
    await type(`${area().value}.`);
    await wait(700);
    expect(endpoint.requests.length).toBe(afterPrefetch);
    key('Tab');
    await until(() => endpoint.requests.length === afterPrefetch + 1, 'the asked request');
  });

  test('while dictation runs nothing is asked and Tab indents', async () => {
    const [ready, listening] = session as unknown[];
    const bridge: FakeHostBridge = new FakeHostBridge()
      .answer('get_available_models', { value: [] })
      .answer('whisper_initialize', () => bridge.emit(TRANSCRIPTION_EVENT, ready))
      .answer('whisper_start', () => bridge.emit(TRANSCRIPTION_EVENT, listening));
    show('', inlineOn(true), bridge);
    const dictate = () =>
      [...view!.container.querySelectorAll('button')].find((b) =>
        ['Dictate', 'Stop'].includes(b.textContent!),
      );
    act(() => dictate()!.click());
    await until(() => dictate()?.textContent === 'Stop', 'dictation running');
    const before = endpoint.requests.length;
    await type('I walk alone.');
    await wait(700);
    expect(key('Tab')).toBe(true);
    await frame();
    expect(area().value).toBe('I walk alone.  ');
    expect(endpoint.requests.length).toBe(before);
  });

  test('while the word list is open nothing is asked', async () => {
    // The word list opens before the pause that would ask.
    show('', inlineOn(true, 1000));
    const before = endpoint.requests.length;
    await type('I walk alone. Lov');
    await until(() => rows().length > 0, 'the word list');
    await wait(1200);
    expect(endpoint.requests.length).toBe(before);
  });
});
