// @vitest-environment happy-dom
// The service in this process reaches the fake AI endpoint through the document's fetch, which would hold it to
// the document's origin.
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
/// <reference types="node" />
// "Enable AI Assist" off: no AI request from any entry point, counted where the requests would arrive, at the
// AI endpoint behind a real service. Each row is also run with the switch on, which shows that the action tried
// is one that does ask the endpoint.
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { act, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { FakeHostBridge, HostBridgeProvider } from '../audio/host-bridge';
import { Editor } from '../editor/Editor';
import { ImportDialog } from '../io/import/ImportDialog';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { LexiloomPanel } from '../words/lexiloom/LexiloomPanel';
import { RhymePanel } from '../words/RhymePanel';
import { AI_OFF_TEXT } from './ai-constants';
import { AiPanel } from './AiPanel';

// A real 1 × 1 PNG.
const PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
);

let endpoint: FakeAiEndpoint;
let service: TestService;
let user: TestUser;
let view: Rendered | null = null;

beforeAll(async () => {
  endpoint = await startFakeAiEndpoint({ kind: 'content', content: 'Metaphor: A line\nSimile: Like a line' });
  service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
  user = await service.createUser();
  // The first rhyme answer waits for the word data to be read.
  await service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'fire' });
}, 180_000);
afterAll(async () => {
  await service.stop();
  await endpoint.stop();
});
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
});

const wait = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const frame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
async function until(check: () => boolean, what: string) {
  const deadline = Date.now() + 30_000;
  while (!check() && Date.now() < deadline) await wait(10);
  if (!check()) throw new Error(`never: ${what} (screen: ${document.body.textContent?.slice(0, 400)})`);
}
const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find(
    (b) => b.textContent === name || b.getAttribute('aria-label') === name,
  );
const click = (el: Element | null | undefined) => {
  if (el) act(() => (el as HTMLElement).click());
};
function setValue(el: HTMLInputElement | HTMLTextAreaElement | null, value: string) {
  if (!el) return;
  act(() => {
    const proto =
      el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.setSelectionRange(value.length, value.length);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
function keyDown(el: Element | null, key: string) {
  if (el)
    act(() => void el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
}

function mount(ui: ReactNode, aiEnabled: boolean, prefs?: (p: Preferences) => void) {
  setAuthToken(user.token);
  const preferences = defaultPreferences();
  preferences.ai.enabled = aiEnabled;
  preferences.rhyme.debouncedSearchMs = 100;
  prefs?.(preferences);
  view = render(
    <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
      <HostBridgeProvider bridge={new FakeHostBridge()}>
        <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
          {ui}
        </PreferencesProvider>
      </HostBridgeProvider>
    </trpc.Provider>,
  );
}

interface EntryPoint {
  name: string;
  /** Mounts the view with the switch as given. */
  show(aiEnabled: boolean): void;
  /** What a user does to ask for AI help here; a control that is not there is skipped. */
  act(): Promise<void>;
  /** Whether the view tells, with the switch off, how to switch it on. */
  tellsHow: boolean;
}

const panel = (aiEnabled: boolean) =>
  mount(<AiPanel currentLyrics="I walk alone." onInsertText={() => {}} />, aiEnabled);
const lexiloom = (aiEnabled: boolean) =>
  mount(
    <LexiloomPanel
      searchInput="fire"
      onSearchInputChange={() => {}}
      activeTab="metaphors"
      onActiveTabChange={() => {}}
      onSelectResult={() => {}}
    />,
    aiEnabled,
  );

const ENTRY_POINTS: EntryPoint[] = [
  { name: 'AI tab: Suggest Line', show: panel, act: async () => click(button('Suggest')), tellsHow: true },
  { name: 'AI tab: Generate Section', show: panel, act: async () => click(button('Gen')), tellsHow: true },
  { name: 'AI tab: Full Song', show: panel, act: async () => click(button('Generate')), tellsHow: true },
  { name: 'AI tab: Feedback', show: panel, act: async () => click(button('Analyse')), tellsHow: true },
  {
    name: 'AI tab: Chat by Enter',
    show: panel,
    act: async () => {
      click(button('💬 Chat'));
      const input = document.querySelector<HTMLInputElement>('input[aria-label="Chat message"]');
      setValue(input, 'A rhyme for night?');
      keyDown(input, 'Enter');
    },
    tellsHow: true,
  },
  {
    name: 'Lexiloom: Metaphors',
    show: lexiloom,
    act: async () => {
      await until(
        () => button('\u2726 Generate') !== undefined || document.body.textContent!.includes(AI_OFF_TEXT),
        'the tab',
      );
      click(button('\u2726 Generate'));
    },
    tellsHow: true,
  },
  {
    name: 'Rhyme dictionary: AI words',
    show: (aiEnabled) =>
      mount(<RhymePanel accountId={user.id} />, aiEnabled, (p) => (p.ai.autoRhymeSuggestions = true)),
    act: async () => {
      setValue(document.querySelector('[data-testid="rhyme.search.input"]'), 'fire');
      // The dictionary's answer comes with the AI words' request, when there is one.
      await until(() => document.querySelector('.rhyme-section') !== null, 'the rhymes');
    },
    tellsHow: false,
  },
  {
    name: 'Editor: inline completion by Tab',
    show: (aiEnabled) =>
      mount(
        <Editor song={{ id: 's1', title: 'Song', lyrics: '' }} onSave={() => Promise.resolve()} />,
        aiEnabled,
        (p) => {
          p.ai.inlineSuggestions = true;
          p.ai.prefetchSuggestions = false;
        },
      ),
    act: async () => {
      const area = document.querySelector<HTMLTextAreaElement>('.lyrics-textarea');
      setValue(area, 'I walk alone.');
      await frame();
      keyDown(area, 'Tab');
    },
    tellsHow: false,
  },
  {
    name: 'Import: reading an image with AI',
    show: (aiEnabled) =>
      mount(
        <ImportDialog
          open
          onClose={() => {}}
          onImport={() => {}}
          importFile={async () => ({
            text: 'on the device',
            warnings: [],
            method: 'image-ocr',
            confidence: 0.2,
          })}
        />,
        aiEnabled,
      ),
    act: async () => {
      const input = document.querySelector<HTMLInputElement>('.import-drop input[type=file]')!;
      act(() => {
        Object.defineProperty(input, 'files', {
          configurable: true,
          value: [new File([PNG as BlobPart], 'scan.png', { type: 'image/png' })],
        });
        input.dispatchEvent(new Event('change', { bubbles: true }));
      });
      await until(() => document.querySelector('.import-preview') !== null, 'the preview');
      click(button('Try AI transcription'));
    },
    tellsHow: false,
  },
];

describe('"Enable AI Assist" off', () => {
  test.each(ENTRY_POINTS)('$name makes no AI request', async (entry) => {
    const before = endpoint.requests.length;
    entry.show(false);
    await entry.act();
    if (entry.tellsHow) expect(document.body.textContent).toContain(AI_OFF_TEXT);
    view!.unmount();

    // The same action with the switch on asks the endpoint; a request of the first run would have come first.
    entry.show(true);
    await entry.act();
    const asked = await endpoint.received(before + 1);
    // A request the first run made left earlier, so it has arrived by the time this one is answered.
    await asked.closed;
    expect(endpoint.requests.length - before).toBe(1);
    expect(document.body.textContent).not.toContain(AI_OFF_TEXT);
  });
});

vi.setConfig({ testTimeout: 90_000 });
