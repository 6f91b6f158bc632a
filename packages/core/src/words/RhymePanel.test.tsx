// @vitest-environment happy-dom
// The service in this process reaches the fake AI endpoint through the document's fetch, which would hold it to
// the document's origin.
// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
/// <reference types="node" />
import {
  startFakeAiEndpoint,
  type FakeAiEndpoint,
  type FakeReply,
} from '@versari/service/ai/fakeEndpoint.js';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { createTRPCClient, httpLink } from '@trpc/client';
import { act } from 'react';
import superjson from 'superjson';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc, type AppRouter } from '../api';
import { HelpDialog } from '../help/HelpDialog';
import { HelpProvider, useHelp } from '../help/HelpProvider';
import { PreferencesProvider, defaultPreferences, type Preferences } from '../prefs';
import { rhymeRecentKey } from '../storage/accountScope';
import { mountSettings } from '../shell/settings/settings-harness';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { RhymePanel } from './RhymePanel';

let service: TestService;
let noData: TestService;
let endpoint: FakeAiEndpoint;
let user: TestUser;
let view: Rendered | null = null;
let other: Rendered | null = null;

beforeAll(async () => {
  endpoint = await startFakeAiEndpoint();
  service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
  noData = await startTestService({ wordData: () => Promise.reject(new Error('no word data here')) });
  user = await service.createUser();
  // The first answer waits for the word data to be read.
  await service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'love' });
}, 90_000);
afterAll(async () => {
  await service.stop();
  await noData.stop();
  await endpoint.stop();
});
afterEach(() => {
  view?.unmount();
  view = null;
  other?.unmount();
  other = null;
  setAuthToken(null);
  localStorage.clear();
});

const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
const text = () => view?.container.textContent ?? '';
const byTestId = (id: string) => $(`[data-testid="${id}"]`);

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 2000 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${text().slice(0, 300)}")`);
}

/** A client of one request per call that counts them and fails the sounds-like ones while told to. */
function countingClient(url: string, token: string, fail: { soundsLike: boolean }, calls: string[]) {
  return createTRPCClient<AppRouter>({
    links: [
      httpLink({
        url: `${url}/api/trpc`,
        transformer: superjson,
        headers: () => ({ authorization: `Bearer ${token}` }),
        fetch: (input, init) => {
          const procedure = new URL(String(input)).pathname.split('/').pop()!;
          calls.push(procedure);
          if (fail.soundsLike && procedure === 'rhyme.getSoundsLike')
            return Promise.reject(new TypeError('Failed to fetch'));
          return fetch(input, init);
        },
      }),
    ],
  });
}

function show(
  options: {
    on?: TestService;
    as?: TestUser;
    prefs?: (p: Preferences) => void;
    client?: ReturnType<typeof createServiceClient>;
  } = {},
) {
  const as = options.as ?? user;
  setAuthToken(as.token);
  const preferences = defaultPreferences();
  preferences.rhyme.debouncedSearchMs = 100;
  options.prefs?.(preferences);
  const updates: unknown[] = [];
  view = render(
    <trpc.Provider
      client={options.client ?? createServiceClient((options.on ?? service).url)}
      queryClient={createQueryClient()}
    >
      <PreferencesProvider
        value={{
          preferences,
          updateSection: (_s, patch) => void updates.push(patch),
          flushPending: () => {},
        }}
      >
        <RhymePanel accountId={as.id} />
      </PreferencesProvider>
    </trpc.Provider>,
  );
  return updates;
}

function search(value: string) {
  const field = byTestId('rhyme.search.input') as HTMLInputElement;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const sectionTitles = () => $$('.rhyme-section-title').map((t) => t.textContent);
const rowsOf = (title: string) => {
  const section = $$('.rhyme-section').find(
    (s) => s.querySelector('.rhyme-section-title')?.textContent === title,
  );
  return [...(section?.querySelectorAll<HTMLElement>('[data-testid="rhyme.result.item"]') ?? [])];
};
const wordOf = (row: HTMLElement) => row.querySelector('.rhyme-row-word')!.textContent;

describe('rhyme panel on the service', () => {
  test('a word: sections by type, the page size, Show more re-asks with 50, the query remembered', async () => {
    show();
    expect(byTestId('rhyme.results.list')!.textContent).toBe('Type a word to find rhymes');
    search('Love');
    await until(() => rowsOf('Perfect').length > 0, 'perfect rhymes of love');
    expect(sectionTitles()).toEqual(expect.arrayContaining(['Perfect', 'Near', 'Assonance', 'Sounds Like']));
    expect(rowsOf('Perfect').map(wordOf)).toEqual(expect.arrayContaining(['glove', 'above']));
    expect(rowsOf('Assonance')).toHaveLength(25);
    const more = $$('[data-testid="rhyme.paging.show-more"]').find(
      (b) => b.getAttribute('aria-label') === 'Show 25 more Assonance results',
    )!;
    act(() => more.click());
    await until(() => rowsOf('Assonance').length === 50, 'fifty assonant words');
    expect(JSON.parse(localStorage.getItem(rhymeRecentKey(user.id))!)).toEqual(['love']);
  }, 60_000);

  test('a phrase switches to multi-syllable mode once, with the notice and the echo line', async () => {
    show();
    search('broken');
    search('broken heart');
    expect(byTestId('rhyme.multi.auto-switch-notice')?.textContent).toBe(
      'Switched to multi-syllable mode — phrase rhymes need it.',
    );
    expect($('.rhyme-mode-toggle-button-active')?.textContent).toBe('Multi-syllable');
    await until(() => byTestId('rhyme.multi.echo') !== null, 'the echo line');
    expect(byTestId('rhyme.multi.echo')!.textContent).toMatch(/^Rhyming on: /);
    expect(sectionTitles()).toContain('Suggestions');
    search('brokenheart');
    expect($('.rhyme-mode-toggle-button-active')?.textContent).toBe('Multi-syllable');
  }, 60_000);

  test('an unknown word shows that nothing was found', async () => {
    show();
    search('zxqv');
    await until(() => text().includes('No rhymes found for \u201czxqv\u201d'), 'the empty result');
    expect($$('.rhyme-section')).toHaveLength(0);
  }, 60_000);

  test('a stored sort order the panel does not know reads as relevance', async () => {
    show({ prefs: (p) => void ((p.rhyme as { sortOrder: unknown }).sortOrder = 'random') });
    search('heart');
    await until(() => rowsOf('Perfect').length > 0, 'rhymes of heart');
    expect((byTestId('rhyme.controls.sort') as HTMLSelectElement).value).toBe('relevance');
  }, 60_000);

  test('saving a row files it as a rhyme of the query and marks it saved', async () => {
    const saver = await service.createUser();
    show({ as: saver });
    search('heart');
    await until(() => rowsOf('Perfect').some((row) => wordOf(row) === 'apart'), 'apart');
    const row = rowsOf('Perfect').find((r) => wordOf(r) === 'apart')!;
    const bank = row.querySelector<HTMLButtonElement>('[data-testid="rhyme.row.bank"]')!;
    expect(bank.getAttribute('aria-pressed')).toBe('false');
    act(() => bank.click());
    await until(() => bank.getAttribute('aria-pressed') === 'true', 'the saved mark');
    const [entry] = await service.client({ token: saver.token }).wordbank.list.query({});
    expect(entry).toMatchObject({ word: 'apart', source: { kind: 'rhyme', seed: 'heart' } });
    expect(bank.getAttribute('aria-label')).toBe('apart saved to Word Bank');
  }, 60_000);

  test('without word data the banner says so and offers Retry', async () => {
    const other = await noData.createUser();
    show({ on: noData, as: other });
    search('love');
    // The fallback answers "error" at once; the sounds-like query fails after its one retry, with its text.
    await until(() => $('.rhyme-error-banner') !== null, 'the error banner');
    expect($('.rhyme-error-banner')!.textContent).toMatch(
      /^(Failed to load rhymes|Word data is not available\.)/,
    );
    await until(
      () => $('.rhyme-error-banner')!.textContent!.includes('Word data is not available.'),
      'its text',
    );
    expect($('.rhyme-retry-btn')).not.toBeNull();
  }, 60_000);

  test('Retry after only the sounds-like query failed asks only for the sounds-like words again', async () => {
    const fail = { soundsLike: true };
    const calls: string[] = [];
    show({ client: countingClient(service.url, user.token, fail, calls) as never });
    search('love');
    await until(() => $('.rhyme-error-banner') !== null, 'the error banner');
    expect(rowsOf('Perfect').length).toBeGreaterThan(0);
    fail.soundsLike = false;
    calls.length = 0;
    act(() => $('.rhyme-retry-btn')!.click());
    await until(() => rowsOf('Sounds Like').length > 0, 'the sounds-like words');
    expect(calls).toEqual(['rhyme.getSoundsLike']);
    expect($('.rhyme-error-banner')).toBeNull();
  }, 60_000);

  test('with both sources off no rhyme query runs and a query finds nothing', async () => {
    const calls: string[] = [];
    show({
      client: countingClient(service.url, user.token, { soundsLike: false }, calls) as never,
      prefs: (p) => {
        p.rhyme.useCmuDictionary = false;
        p.rhyme.useDatamuseApi = false;
      },
    });
    search('love');
    await until(() => text().includes('No rhymes found for \u201clove\u201d'), 'the empty result');
    // A query starts as the search is committed, which is when the text shows.
    expect(calls.filter((procedure) => procedure.startsWith('rhyme.'))).toEqual([]);
    expect(calls.length).toBeGreaterThan(0);
  }, 60_000);

  test('AI words: those the dictionary did not list, at most the AI count; the count sent is at most 10', async () => {
    const calls: string[] = [];
    endpoint.reply({ kind: 'content', content: 'desire\nhigher\nlive wire\nball of fire\nempire' });
    show({
      client: countingClient(service.url, user.token, { soundsLike: false }, calls) as never,
      prefs: (p) => {
        p.ai.autoRhymeSuggestions = true;
        p.rhyme.maxResultsPerType = 100;
      },
    });
    const before = endpoint.requests.length;
    search('fire');
    await until(() => $$('[data-testid="rhyme.ai.item"]').length > 0, 'the AI words');
    await until(() => rowsOf('Perfect').length > 0, 'the perfect rhymes');
    const ai = $$('.rhyme-ai-suggestion-word').map((w) => w.textContent);
    const listed = new Set($$('.rhyme-row-word').map((w) => w.textContent));
    expect(ai).toEqual(
      ['desire', 'higher', 'live wire', 'ball of fire', 'empire'].filter((w) => !listed.has(w)),
    );
    expect(ai).toContain('live wire');
    expect(sectionTitles().at(-1)).toBe('AI Suggestions ');
    const asked = (endpoint.requests[before]!.body as { messages: { content: string }[] }).messages;
    expect(asked[0]!.content).toContain('Suggest 10 ');
    expect(asked[1]!.content).toBe('Word: "fire"');
    expect(calls.filter((c) => c === 'ai.aiRhymes')).toEqual(['ai.aiRhymes']);
  }, 60_000);

  test.each<{ what: string; reply: FakeReply }>([
    {
      what: 'prose',
      reply: { kind: 'content', content: 'Fire is a hard word to rhyme, sadly, in most songs.' },
    },
    { what: 'nothing', reply: { kind: 'content', content: '' } },
    { what: 'a fault', reply: { kind: 'status', status: 500 } },
  ])(
    'an endpoint answering $what: no AI section, the no-results text, no retry',
    async ({ reply }) => {
      const calls: string[] = [];
      endpoint.reply(reply);
      show({
        client: countingClient(service.url, user.token, { soundsLike: false }, calls) as never,
        prefs: (p) => {
          p.ai.autoRhymeSuggestions = true;
          p.rhyme.useCmuDictionary = false;
          p.rhyme.useDatamuseApi = false;
        },
      });
      search('fire');
      await until(() => text().includes('No rhymes found for \u201cfire\u201d'), 'the empty result');
      expect($$('.rhyme-section')).toHaveLength(0);
      expect(calls.filter((c) => c === 'ai.aiRhymes')).toEqual(['ai.aiRhymes']);
    },
    60_000,
  );

  test('a recent chip holding a phrase searches in multi-syllable mode, as typing it does', async () => {
    localStorage.setItem(rhymeRecentKey(user.id), JSON.stringify(['broken heart', 'love']));
    show();
    const box = byTestId('rhyme.search.input') as HTMLInputElement;
    act(() => box.focus());
    act(() => $$('[data-testid="rhyme.history.chip"]')[0]!.click());
    expect($('.rhyme-mode-toggle-button-active')?.textContent).toBe('Multi-syllable');
    expect(byTestId('rhyme.multi.auto-switch-notice')).not.toBeNull();
    await until(() => sectionTitles().length > 0, 'phrase rhymes');
    expect(text()).not.toContain('No rhymes found');
  }, 60_000);

  test('"/" and Escape in the fields of Settings and Help, over the panel, stay in the field', async () => {
    show();
    const box = byTestId('rhyme.search.input') as HTMLInputElement;
    const press = (el: HTMLElement, key: string) => {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      act(() => void el.dispatchEvent(event));
      return event.defaultPrevented;
    };
    const fieldsOf = (root: ParentNode) =>
      [...root.querySelectorAll<HTMLElement>('input, textarea')].filter(
        (el) =>
          !(el instanceof HTMLInputElement) || ['text', 'search', 'email', 'url', 'number'].includes(el.type),
      );
    const tried: string[] = [];
    const tryFields = (root: ParentNode, where: string) => {
      for (const field of fieldsOf(root)) {
        act(() => field.focus());
        expect(press(field, '/'), `"/" in ${where}`).toBe(false);
        expect(document.activeElement, `focus after "/" in ${where}`).toBe(field);
        tried.push(where);
      }
    };

    const settings = mountSettings();
    other = settings.view;
    for (const label of settings.navLabels()) {
      act(() =>
        settings
          .all('.settings-nav-label')
          .find((l) => l.textContent === label)!
          .click(),
      );
      tryFields(settings.view.container, `Settings: ${label}`);
    }
    settings.view.unmount();

    function Opener() {
      const { openHelp } = useHelp();
      return (
        <button type="button" className="opener" onClick={() => openHelp()}>
          Help
        </button>
      );
    }
    other = render(
      <HelpProvider>
        <Opener />
        <HelpDialog />
      </HelpProvider>,
    );
    act(() => other!.container.querySelector<HTMLElement>('.opener')!.click());
    tryFields(other.container, 'Help');
    expect(tried).toEqual(expect.arrayContaining(['Settings: General', 'Help']));
    other.unmount();
    other = null;

    // With no dialog open the keys still bring the focus back, but never out of another text field.
    const row = document.createElement('button');
    const note = document.createElement('textarea');
    document.body.append(row, note);
    try {
      act(() => row.focus());
      expect(press(row, '/')).toBe(true);
      expect(document.activeElement).toBe(box);
      act(() => note.focus());
      expect(press(note, '/')).toBe(false);
      expect(press(note, 'Escape')).toBe(false);
      expect(document.activeElement).toBe(note);
    } finally {
      row.remove();
      note.remove();
    }
  }, 60_000);

  test('recent chips show only while the empty search box has the focus; a chip searches at once', async () => {
    localStorage.setItem(rhymeRecentKey(user.id), JSON.stringify(['heart', 'love']));
    show();
    const box = byTestId('rhyme.search.input') as HTMLInputElement;
    expect(byTestId('rhyme.history.chip')).toBeNull();
    act(() => box.focus());
    expect($$('[data-testid="rhyme.history.chip"]').map((c) => c.textContent)).toEqual(['heart', 'love']);
    act(() => $$('[data-testid="rhyme.history.chip"]')[0]!.click());
    expect(box.value).toBe('heart');
    await until(() => rowsOf('Perfect').length > 0, 'rhymes of heart');
    search('');
    act(() => box.focus());
    act(() => $('.rhyme-recent-clear')!.click());
    expect(byTestId('rhyme.history.chip')).toBeNull();
    expect(localStorage.getItem(rhymeRecentKey(user.id))).toBe('[]');
  }, 60_000);
});
