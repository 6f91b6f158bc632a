// @vitest-environment happy-dom
/// <reference types="node" />
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, setSessionExpiredHandler, trpc } from '../api';
import { PreferencesProvider, defaultPreferences } from '../prefs';
import { setNotificationHandler } from '../shell/toasts/notify';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { AiPanel, type AiPanelProps } from './AiPanel';

let endpoint: FakeAiEndpoint;
let service: TestService;
let bare: TestService;
let user: TestUser;
let bareUser: TestUser;
let view: Rendered | null = null;
let toasts: string[] = [];
let unregister: () => void = () => {};

beforeAll(async () => {
  endpoint = await startFakeAiEndpoint();
  [service, bare] = await Promise.all([
    startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } }),
    startTestService(),
  ]);
  [user, bareUser] = await Promise.all([service.createUser(), bare.createUser()]);
}, 60_000);
afterAll(async () => {
  await Promise.all([service.stop(), bare.stop()]);
  await endpoint.stop();
});
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  unregister();
  toasts = [];
});

const wait = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 3000 && !check(); i += 1) await wait(10);
  if (!check()) throw new Error(`never: ${what} (screen: ${document.body.textContent})`);
}
const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find(
    (b) => b.textContent === name || b.getAttribute('aria-label') === name,
  );
const click = (el: HTMLElement | undefined) => act(() => el!.click());
const lastSystem = () =>
  (endpoint.requests.at(-1)!.body as { messages: { content: string }[] }).messages[0]!.content;
function setInput(el: HTMLInputElement | HTMLSelectElement, value: string) {
  act(() => {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

function show(props: AiPanelProps, on = service, token = user.token) {
  setAuthToken(token);
  unregister = setNotificationHandler((_kind, message) => void toasts.push(message));
  const preferences = defaultPreferences();
  preferences.ai.preferredTone = 'poetic';
  preferences.ai.preferredLanguage = 'es';
  view = render(
    <trpc.Provider client={createServiceClient(on.url)} queryClient={createQueryClient()}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <AiPanel {...props} />
      </PreferencesProvider>
    </trpc.Provider>,
  );
}

describe('the AI panel on the service', () => {
  test('Suggest: the lines as buttons that insert as dictation does; the tone and language go with it', async () => {
    endpoint.reply({ kind: 'content', content: '1. Under the bridge\n2. Over the sea' });
    const inserted: [string, string][] = [];
    show({
      currentLyrics: 'I walk alone.',
      songMetadata: { genre: 'folk', bpm: 30 },
      onInsertText: (t, m) => void inserted.push([t, m]),
    });
    expect((document.querySelector('#ai-preferred-tone') as HTMLSelectElement).value).toBe('poetic');
    setInput(document.querySelector('#ai-preferred-tone')!, 'dark');
    click(button('Suggest'));
    await until(() => document.querySelectorAll('.ai-suggestion').length === 2, 'two suggestions');
    expect(lastSystem()).toContain('Tone: "dark"');
    expect(lastSystem()).toContain('"es"');
    expect(lastSystem()).toContain('genre "folk"');
    expect(lastSystem()).not.toContain('BPM');
    const first = document.querySelector<HTMLButtonElement>('.ai-suggestion')!;
    expect(first.title).toBe('Click to insert');
    click(first);
    expect(inserted).toEqual([['Under the bridge', 'transcript']]);
  });

  test('a section goes in as a block; a whole song continues the numbering of the song’s headers', async () => {
    const inserted: [string, string][] = [];
    show({
      currentLyrics: '[Verse 1]\nA\n[Chorus]\nB',
      songMetadata: { title: 'T'.repeat(150) },
      onInsertText: (t, m) => void inserted.push([t, m]),
    });
    endpoint.reply({ kind: 'content', content: 'Bridge:\nHigh above' });
    // Its result shows once its box is open; the button works either way.
    click(button('🎵 Generate Section'));
    setInput(document.querySelector('select[aria-label="Section type"]')!, 'bridge');
    click(button('Gen'));
    await until(() => document.querySelector('.ai-result__text') !== null, 'the section');
    expect(lastSystem()).toContain('one bridge');
    click(button('Insert into Editor'));
    expect(inserted).toEqual([['[Bridge]\nHigh above', 'block']]);

    click(button('⭐ Full Song'));
    endpoint.reply({ kind: 'content', content: '[Verse 1]\nx\n[Chorus]\ny' });
    click(button('Generate'));
    await until(() => document.querySelectorAll('.ai-result__text').length === 2, 'the song');
    // The title is cut to what the service takes, so the song is not refused.
    expect(lastSystem()).toContain(`title "${'T'.repeat(100)}"`);
    click([...document.querySelectorAll<HTMLButtonElement>('.ai-result__insert')][1]);
    expect(inserted[1]).toEqual(['[Verse 2]\nx\n[Chorus 2]\ny', 'block']);
  });

  test('"…" only on the tool that runs; a failure keeps the earlier result and tells why', async () => {
    show({ currentLyrics: 'I walk alone.', onInsertText: () => {} });
    endpoint.reply({ kind: 'content', content: 'First', delayMs: 300 });
    click(button('Suggest'));
    expect(button('…')).toBeDefined();
    expect(button('…')!.disabled).toBe(true);
    expect(button('Gen')!.disabled).toBe(false);
    await until(() => button('Suggest') !== undefined, 'the answer');
    expect(document.querySelector('.ai-suggestion')?.textContent).toBe('First');
    endpoint.reply({ kind: 'status', status: 500 });
    click(button('Suggest'));
    await until(() => toasts.length > 0, 'a toast');
    expect(toasts).toEqual(['The AI service gave no usable answer.']);
    expect(document.querySelector('.ai-suggestion')?.textContent).toBe('First');
  });

  test('Feedback is off on blank lyrics and renders Markdown as text; chat keeps its question on failure', async () => {
    show({ currentLyrics: '  \n' });
    click(button('📝 Feedback'));
    expect(button('Analyse')!.disabled).toBe(true);
    view!.unmount();
    show({ currentLyrics: 'I walk alone.' });
    click(button('📝 Feedback'));
    endpoint.reply({ kind: 'content', content: '### Good\n- **Imagery** <img src=x onerror=alert(1)>' });
    click(button('Analyse'));
    await until(() => document.querySelector('.ai-feedback') !== null, 'the feedback');
    expect(document.querySelector('.ai-feedback strong')?.textContent).toBe('Imagery');
    expect(document.querySelector('.ai-feedback img')).toBeNull();
    expect(document.querySelector('.ai-feedback')!.textContent).toContain('<img src=x onerror=alert(1)>');

    click(button('💬 Chat'));
    expect(document.body.textContent).toContain('Ask about rhyme schemes, structure, lyric ideas...');
    expect(button('Send')!.disabled).toBe(true);
    endpoint.reply({ kind: 'content', content: 'Try **light**.' });
    setInput(document.querySelector('input[aria-label="Chat message"]')!, '  A rhyme for night?  ');
    click(button('Send'));
    await until(() => document.querySelectorAll('.ai-chat__message').length === 2, 'the reply');
    expect(document.querySelector('.ai-chat__message--user')!.textContent).toBe('A rhyme for night?');
    expect(document.querySelector('.ai-chat__message--assistant strong')?.textContent).toBe('light');
    endpoint.reply({ kind: 'status', status: 502 });
    setInput(document.querySelector('input[aria-label="Chat message"]')!, 'And for day?');
    click(button('Send'));
    await until(() => toasts.length > 0, 'a toast');
    const messages = [...document.querySelectorAll('.ai-chat__message')].map((m) => m.textContent);
    expect(messages).toEqual(['A rhyme for night?', 'Try light.', 'And for day?']);
  });

  test('one request per tool: Enter during a pending reply sends nothing, and another tool keeps it busy', async () => {
    show({ currentLyrics: 'I walk alone.' });
    const before = endpoint.requests.length;
    click(button('💬 Chat'));
    const input = () => document.querySelector<HTMLInputElement>('input[aria-label="Chat message"]')!;
    const enter = () =>
      act(() => void input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    endpoint.reply((request) => {
      const messages = (request.body as { messages: { content: string }[] }).messages;
      return { kind: 'content', content: `About: ${messages.at(-1)!.content}`, delayMs: 300 };
    });
    setInput(input(), 'First?');
    enter();
    setInput(input(), 'Second?');
    enter();
    // Another tool starts while the chat waits; the chat's button stays busy.
    click(button('Suggest'));
    expect(button('Send')?.disabled ?? button('…')?.disabled).toBe(true);
    expect(document.querySelectorAll('button[disabled]').length).toBe(2);
    await until(() => document.querySelectorAll('.ai-chat__message').length === 2, 'the reply');
    await until(() => button('Suggest') !== undefined, 'the suggestions');
    expect(endpoint.requests.length - before).toBe(2);
    const messages = () => [...document.querySelectorAll('.ai-chat__message')].map((m) => m.textContent);
    expect(messages()).toEqual(['First?', 'About: First?']);
    // The text typed meanwhile is kept for the next question, which is answered under itself.
    expect(input().value).toBe('Second?');
    enter();
    await until(() => document.querySelectorAll('.ai-chat__message').length === 4, 'the second reply');
    expect(messages()).toEqual(['First?', 'About: First?', 'Second?', 'About: Second?']);
  });

  test('without an insertion function suggestions are text and blocks have no button', async () => {
    show({ currentLyrics: 'I walk alone.' });
    endpoint.reply({ kind: 'content', content: 'A line' });
    click(button('Suggest'));
    await until(() => document.querySelector('.ai-suggestion') !== null, 'a suggestion');
    expect(document.querySelector('.ai-suggestion')!.tagName).toBe('DIV');
    click(button('🎵 Generate Section'));
    click(button('Gen'));
    await until(() => document.querySelector('.ai-result__text') !== null, 'the section');
    expect(button('Insert into Editor')).toBeUndefined();
  });

  test('an ended session signs out through the service client and raises no toast of the panel', async () => {
    let signedOut = 0;
    setSessionExpiredHandler(() => void (signedOut += 1));
    try {
      show({ currentLyrics: 'I walk alone.' }, service, 'not-a-session');
      click(button('Suggest'));
      await until(() => signedOut > 0 && button('Suggest') !== undefined, 'the sign-out');
      expect(toasts).toEqual([]);
    } finally {
      setSessionExpiredHandler(null);
    }
  });

  test('a service without an endpoint: the busy state ends and the toast says why', async () => {
    show({ currentLyrics: 'I walk alone.' }, bare, bareUser.token);
    click(button('Suggest'));
    await until(() => toasts.length > 0, 'a toast');
    expect(toasts).toEqual(['AI features are not available on this service.']);
    // The toast is raised as the call fails; the button's busy state ends with the mutation's next render.
    await until(() => button('Suggest') !== undefined, 'the Suggest button back');
    expect(button('Suggest')!.disabled).toBe(false);
  });
});

vi.setConfig({ testTimeout: 60_000 });
