// @vitest-environment happy-dom
// The service in this process reaches the fake AI endpoint through the document's fetch, which would hold it to
// the document's origin.
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
/// <reference types="node" />
// The panel against a real service on loopback (real word data, curated lists, the AI gateway's fake endpoint),
// with the page's query client and a fake clock for the search's pause.
import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.js';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { createTRPCClient, httpLink } from '@trpc/client';
import { act, useState } from 'react';
import superjson from 'superjson';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';

import { createQueryClient, setAuthToken, trpc, type AppRouter } from '../../api';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../../prefs';
import { render, type Rendered } from '../../shell/toasts/renderForTest';
import type { WordPick } from '../use-word-lookup';
import { LexiloomPanel } from './LexiloomPanel';
import type { LexiloomTab } from './tabs';

let service: TestService;
let aiService: TestService;
let endpoint: FakeAiEndpoint;
let user: TestUser;
let aiUser: TestUser;
let view: Rendered | null = null;

beforeAll(async () => {
  endpoint = await startFakeAiEndpoint({
    kind: 'content',
    content:
      'Metaphor: Your heart is a drum\nMetaphor: Love is a locked door\nSimile: My heart beats like thunder',
  });
  [service, aiService] = await Promise.all([
    startTestService(),
    startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } }),
  ]);
  [user, aiUser] = await Promise.all([service.createUser(), aiService.createUser()]);
  // The first answer waits for the word data to be read.
  await service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'love' });
}, 90_000);
afterAll(async () => {
  await Promise.all([service.stop(), aiService.stop()]);
  await endpoint.stop();
});
beforeEach(() => {
  // Only the timers: the service, its sockets and the query client's clock stay real.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
  setAuthToken(null);
});

const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
const content = () => $('#lxp-tabpanel')?.textContent ?? '';

/** Lets the fake clock run a little and the sockets answer. */
const settle = () =>
  act(async () => {
    vi.advanceTimersByTime(10);
    await new Promise((resolve) => setImmediate(resolve));
  });
/** Waits on the real clock (the fake one only runs the page's timers), bounded for a hang only. */
async function until(check: () => boolean, what: string) {
  const deadline = Date.now() + 30_000;
  while (!check() && Date.now() < deadline) await settle();
  if (!check()) throw new Error(`never: ${what} (panel: "${content().slice(0, 300)}")`);
}

interface Call {
  procedure: string;
  input: Record<string, unknown>;
  answered?: boolean;
}

/** One request per call, each recorded with its input; the token can be changed under a mounted panel. */
function recordingClient(url: string, token: { value: string }, calls: Call[]) {
  return createTRPCClient<AppRouter>({
    links: [
      httpLink({
        url: `${url}/api/trpc`,
        transformer: superjson,
        headers: () => ({ authorization: `Bearer ${token.value}` }),
        fetch: (input, init) => {
          const address = new URL(String(input));
          const raw = init?.body ? String(init.body) : address.searchParams.get('input');
          const parsed = raw ? (JSON.parse(raw) as { json?: Record<string, unknown> }) : {};
          const call: Call = { procedure: address.pathname.split('/').pop()!, input: parsed.json ?? {} };
          calls.push(call);
          return fetch(input, init).finally(() => (call.answered = true));
        },
      }),
    ],
  });
}

const WORD_TOOLS = [
  'rhyme.getAllSuggestions',
  'thesaurus.getSynonyms',
  'lexiloom.getAdjectives',
  'lexiloom.getAssociations',
  'rhyme.getWordFamily',
];
const asked = (calls: Call[], procedure: string) => calls.filter((c) => c.procedure === procedure);
const wordToolCalls = (calls: Call[]) => calls.filter((c) => WORD_TOOLS.includes(c.procedure));

function show(options: { on?: TestService; as?: TestUser; prefs?: (p: Preferences) => void } = {}) {
  const on = options.on ?? service;
  const as = options.as ?? user;
  setAuthToken(as.token);
  const preferences = defaultPreferences();
  options.prefs?.(preferences);
  const calls: Call[] = [];
  const picks: WordPick[] = [];
  const tabs: LexiloomTab[] = [];
  const token = { value: as.token };
  function Frame() {
    const [search, setSearch] = useState('');
    const [tab, setTab] = useState<LexiloomTab>('rhymes');
    return (
      <LexiloomPanel
        searchInput={search}
        onSearchInputChange={setSearch}
        activeTab={tab}
        onActiveTabChange={(next) => {
          tabs.push(next);
          setTab(next);
        }}
        onSelectResult={(pick) => void picks.push(pick)}
      />
    );
  }
  view = render(
    <trpc.Provider client={recordingClient(on.url, token, calls)} queryClient={createQueryClient()}>
      <PreferencesProvider value={{ preferences, updateSection: () => {}, flushPending: () => {} }}>
        <Frame />
      </PreferencesProvider>
    </trpc.Provider>,
  );
  return { calls, picks, tabs, token };
}

function type(value: string) {
  const field = $('.lxp-search-input') as HTMLInputElement;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const openTab = (tab: LexiloomTab) => act(() => $(`#lxp-tab-${tab}`)!.click());
const press = (element: HTMLElement, key: string) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  act(() => void element.dispatchEvent(event));
  return event;
};
/** Types a keyword and lets the pause pass. */
async function search(value: string) {
  type(value);
  act(() => vi.advanceTimersByTime(300));
  await settle();
}
/** The account's bank as the service lists it; its client batches on the clock, so the clock runs meanwhile. */
async function bankOf(as: TestUser) {
  let answer: Awaited<ReturnType<ReturnType<TestService['client']>['wordbank']['list']['query']>> | undefined;
  void service
    .client({ token: as.token })
    .wordbank.list.query({})
    .then((list) => (answer = list));
  await until(() => answer !== undefined, 'the bank list');
  return answer!;
}

describe('the search box', () => {
  test('"  Heart " commits "heart" 300 ms after the last key, and asks all five word tools at once', async () => {
    const { calls } = show();
    type('  He');
    act(() => vi.advanceTimersByTime(200));
    type('  Heart ');
    act(() => vi.advanceTimersByTime(299));
    await act(async () => new Promise((resolve) => setImmediate(resolve)));
    expect(wordToolCalls(calls)).toEqual([]);
    expect(content()).toBe('Type a word above to begin.');

    act(() => vi.advanceTimersByTime(1));
    await until(() => $$('[data-testid="rhyme.result.item"]').length > 1, 'the rhymes of heart');
    expect(new Set(wordToolCalls(calls).map((c) => c.procedure))).toEqual(new Set(WORD_TOOLS));
    expect(wordToolCalls(calls).every((c) => c.input.word === 'heart')).toBe(true);
    // The phrase searches wait for their own tabs.
    expect(calls.filter((c) => c.procedure.startsWith('lexiloom.search'))).toEqual([]);
  });

  test('clearing the box shows every tab its prompt at once', async () => {
    show();
    await search('heart');
    await until(() => $('[data-testid="lexiloom.rhymes.list"]') !== null, 'the rhymes');
    type('');
    expect(content()).toBe('Type a word above to begin.');
    const prompts: Record<LexiloomTab, string> = {
      rhymes: 'Type a word above to begin.',
      wordFamily: 'Type a word above to begin.',
      slang: 'Type a keyword above to find slang.',
      synonyms: 'Type a word above to begin.',
      describes: 'Type a word above to begin.',
      associated: 'Type a word above to begin.',
      metaphors: 'Type a word above to begin.',
      idioms: 'Type a keyword above to find idioms.',
      figures: 'Type a keyword above to find figures of speech.',
    };
    for (const [tab, prompt] of Object.entries(prompts)) {
      openTab(tab as LexiloomTab);
      expect([tab, content()]).toEqual([tab, prompt]);
    }
  });

  test('one letter asks no word tool, but slang, idioms and figures are searched on their tabs', async () => {
    const { calls } = show();
    await search('Z');
    expect(content()).toBe('No results.');
    openTab('synonyms');
    expect(content()).toBe('No results.');
    openTab('slang');
    await until(() => content().includes('zonked'), 'slang for z');
    openTab('idioms');
    await until(
      () => asked(calls, 'lexiloom.searchPhrases').length === 1 && !content().includes('Searching'),
      'idioms',
    );
    openTab('figures');
    await until(() => content().includes('Zeugma'), 'figures for z');
    expect(wordToolCalls(calls)).toEqual([]);
    expect(asked(calls, 'lexiloom.searchSlang').map((c) => c.input)).toEqual([
      { keyword: 'z', limit: 20, maxRegister: 'strong' },
    ]);
    expect(asked(calls, 'lexiloom.searchFigures').map((c) => c.input)).toEqual([{ keyword: 'z', limit: 20 }]);
  });

  test('with vulgar slang on, the slang search admits it', async () => {
    const { calls } = show({ prefs: (p) => void (p.lexiloom.showVulgar = true) });
    openTab('slang');
    await search('drunk');
    await until(() => content().includes('shit-faced'), 'the vulgar entry');
    expect(asked(calls, 'lexiloom.searchSlang')[0]?.input.maxRegister).toBe('vulgar');
  });

  test('a keyword over 100 characters: rhymes and synonyms show the service’s text, the searches find nothing', async () => {
    show();
    await search('a'.repeat(150));
    const tooLong = 'word: Search text is too long (at most 100 characters).';
    await until(() => content() === tooLong, 'the rhymes error');
    expect($('.lxp-error-message')?.textContent).toBe(tooLong);
    openTab('synonyms');
    expect(content()).toBe(tooLong);
    openTab('describes');
    await until(() => content() === 'No results.', 'no adjectives');
    openTab('idioms');
    await until(() => content() === 'No idioms found.', 'no idioms');
  });
});

describe('tabs', () => {
  test('a 3 by 3 tab list; ArrowLeft on Rhymes selects Figures and the focus stays; ArrowRight wraps back', () => {
    const { tabs } = show();
    const buttons = $$('.lxp-tab-button');
    expect(buttons.map((b) => [b.id, b.textContent, b.tabIndex])).toEqual([
      ['lxp-tab-rhymes', 'Rhymes', 0],
      ['lxp-tab-wordFamily', 'Word Family', -1],
      ['lxp-tab-slang', 'Slang', -1],
      ['lxp-tab-synonyms', 'Synonyms', -1],
      ['lxp-tab-describes', 'Describes', -1],
      ['lxp-tab-associated', 'Associated', -1],
      ['lxp-tab-metaphors', 'Metaphors', -1],
      ['lxp-tab-idioms', 'Idioms', -1],
      ['lxp-tab-figures', 'Figures', -1],
    ]);
    expect(buttons[0]!.title).toBe('Words that rhyme with your search');
    const rhymes = $('#lxp-tab-rhymes')!;
    rhymes.focus();
    expect(press(rhymes, 'ArrowLeft').defaultPrevented).toBe(true);
    expect($('#lxp-tab-figures')!.getAttribute('aria-selected')).toBe('true');
    expect($('#lxp-tab-figures')!.className).toBe('lxp-tab-button active');
    expect(document.activeElement).toBe(rhymes);
    expect($('#lxp-tabpanel')!.getAttribute('aria-labelledby')).toBe('lxp-tab-figures');
    press($('#lxp-tab-figures')!, 'ArrowRight');
    expect(press($('#lxp-tab-rhymes')!, 'ArrowDown').defaultPrevented).toBe(false);
    expect(tabs).toEqual(['figures', 'rhymes']);
  });

  test('ArrowDown and ArrowUp move the focus through the rhyme rows, stopping at the ends', async () => {
    show();
    await search('heart');
    await until(() => $$('[data-testid="rhyme.result.item"]').length > 2, 'the rhymes');
    const rows = $$('[data-testid="rhyme.result.item"]');
    rows[0]!.focus();
    expect(press(rows[0]!, 'ArrowDown').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(rows[1]);
    press(rows[1]!, 'ArrowUp');
    press(rows[0]!, 'ArrowUp');
    expect(document.activeElement).toBe(rows[0]);
  });
});

describe('results', () => {
  test('rhymes are compact rows; a row picks its word, and its save files it under the keyword and marks it', async () => {
    const as = await service.createUser();
    const { picks } = show({ as });
    await search('Heart');
    await until(() => $('[aria-label="Rhyme result apart"]') !== null, 'apart');
    const apart = $('[aria-label="Rhyme result apart"]')!;
    expect(apart.className).toContain('rhyme-row-compact');
    expect(
      $$('[data-testid="rhyme.result.item"]').filter(
        (r) => r.getAttribute('aria-label') === 'Rhyme result apart',
      ),
    ).toHaveLength(1);
    act(() => apart.click());
    expect(picks).toEqual([{ word: 'apart', type: 'rhyme' }]);
    act(() => apart.querySelector<HTMLElement>('[data-testid="rhyme.row.bank"]')!.click());
    await until(() => apart.querySelector('[aria-pressed="true"]') !== null, 'apart marked saved');
    expect((await bankOf(as)).map((e) => [e.word, e.source])).toEqual([
      ['apart', { kind: 'rhyme', seed: 'heart' }],
    ]);
  });

  test('a save the service refuses shows nothing and leaves the word unsaved', async () => {
    const { calls, token } = show();
    await search('heart');
    await until(() => $('[aria-label="Rhyme result apart"]') !== null, 'apart');
    const before = content();
    token.value = 'not-a-session';
    act(() => $('[aria-label="Rhyme result apart"] [data-testid="rhyme.row.bank"]')!.click());
    await until(() => asked(calls, 'wordbank.create')[0]?.answered === true, 'the refused save');
    for (let i = 0; i < 5; i += 1) await settle();
    expect(content()).toBe(before);
    expect($('[aria-label="Rhyme result apart"] [aria-pressed="true"]')).toBeNull();
  });

  test.each([
    ['synonyms', 'synonym', 'synonym'],
    ['wordFamily', 'lexiloom', 'word-family'],
    ['describes', 'lexiloom', 'describes'],
    ['associated', 'lexiloom', 'associated'],
  ] as const)('%s: chips pick with type %s and save as %s', async (tab, type, kind) => {
    const as = await service.createUser();
    const { picks } = show({ as });
    openTab(tab);
    await search(tab === 'wordFamily' ? 'write' : 'heart');
    await until(() => $('.lxp-chip') !== null, `the ${tab} chips`);
    const chip = $('.lxp-chip')!;
    const word = chip.textContent!;
    expect(chip.title).toBe(`Insert "${word}"`);
    const bookmark = $('.lxp-bookmark')!;
    expect([bookmark.getAttribute('aria-label'), bookmark.title]).toEqual([
      `Save ${word} to bank`,
      `Save "${word}" to your Word Bank`,
    ]);
    act(() => chip.click());
    expect(picks).toEqual([{ word, type }]);
    act(() => bookmark.click());
    let saved: Awaited<ReturnType<typeof bankOf>> = [];
    while (saved.length === 0) saved = await bankOf(as);
    expect(saved.map((e) => [e.word, e.source?.kind])).toEqual([[word, kind]]);
  });

  test('idioms, slang and figures list their entries and pick the phrase or the name', async () => {
    const { picks } = show();
    openTab('idioms');
    await search('heart');
    await until(() => $('.lxp-phrase') !== null, 'the idioms of heart');
    const byHeart = $$('.lxp-phrase').find((b) => b.textContent === 'by heart')!;
    expect(byHeart.title).toBe('Click to insert idiom');
    expect(byHeart.nextElementSibling?.textContent).toBe('by committing to memory');
    act(() => byHeart.click());

    openTab('slang');
    await until(() => $('.lxp-phrase')?.title === 'Click to insert slang', 'the slang of heart');
    act(() => $('.lxp-phrase')!.click());

    await search('wildfire');
    openTab('figures');
    await until(() => $('.lxp-example') !== null, 'the figure');
    expect($('.lxp-phrase')!.textContent).toBe('Simile');
    expect($('.lxp-example')!.textContent).toBe('“Your love is like a wildfire in the rain”');
    act(() => $('.lxp-phrase')!.click());
    expect(picks).toEqual([
      { word: 'by heart', type: 'phrase' },
      { word: 'heartbreaker', type: 'slang' },
      { word: 'Simile', type: 'figure' },
    ]);
  });

  test('no match shows each search tab its own text', async () => {
    show();
    await search('qqqzzz');
    for (const [tab, text] of [
      ['slang', 'No slang found.'],
      ['idioms', 'No idioms found.'],
      ['figures', 'No figures of speech found.'],
    ] as const) {
      openTab(tab);
      await until(() => content() === text, text);
    }
  });
});

describe('metaphors', () => {
  test('without an AI endpoint Generate shows why and stays usable', async () => {
    const { calls } = show();
    openTab('metaphors');
    await search('heart');
    const generate = $('.lxp-generate-btn') as HTMLButtonElement;
    expect(generate.textContent).toBe('✦ Generate');
    act(() => generate.click());
    await until(() => $('.lxp-error-message') !== null, 'the failure');
    expect($('.lxp-error-message')!.textContent).toBe('AI features are not available on this service.');
    expect(generate.disabled).toBe(false);
    expect(asked(calls, 'ai.getMetaphors').map((c) => c.input)).toEqual([
      { concept: 'heart', count: 6, style: 'poetic' },
    ]);
  });

  test('with the gateway the endpoint’s lines show as metaphors and similes, and stay after the keyword changes', async () => {
    const { picks } = show({ on: aiService, as: aiUser });
    openTab('metaphors');
    await search('heart');
    const generate = $('.lxp-generate-btn') as HTMLButtonElement;
    act(() => generate.click());
    // The query client's notice comes on the next turn of the clock; the answer not before the sockets run.
    act(() => vi.advanceTimersByTime(1));
    expect([generate.textContent, generate.disabled]).toEqual(['Generating…', true]);
    await until(() => $('.lxp-metaphor-item') !== null, 'the metaphors');
    expect($$('.lxp-section-heading').map((h) => h.textContent)).toEqual(['Metaphors', 'Similes']);
    const items = $$('.lxp-metaphor-item');
    expect(items.map((b) => b.textContent)).toEqual([
      'Your heart is a drum',
      'Love is a locked door',
      'My heart beats like thunder',
    ]);
    act(() => items[0]!.click());
    act(() => items[2]!.click());
    expect(picks).toEqual([
      { word: 'Your heart is a drum', type: 'metaphor' },
      { word: 'My heart beats like thunder', type: 'simile' },
    ]);
    await search('rain');
    expect($$('.lxp-metaphor-item')).toHaveLength(3);
  });
});
