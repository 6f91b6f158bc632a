// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { humanizeKind, sourceLabel } from './word-bank';
import { useWordBankSaved, type WordBankSaved } from './use-word-bank-saved';
import { WordBankPanel } from './WordBankPanel';

let service: TestService;
let stoppedUrl: string;
let view: Rendered | null = null;

beforeAll(async () => {
  const stopped = await startTestService();
  stoppedUrl = stopped.url;
  await stopped.stop();
  service = await startTestService();
}, 60_000);
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
});

const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
const text = () => view?.container.textContent ?? '';

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 1000 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${text()}")`);
}

function typeSearch(value: string) {
  const field = $('.wbp-search-input') as HTMLInputElement;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function userWith(
  entries: Parameters<ReturnType<TestService['client']>['wordbank']['create']['mutate']>[0][],
) {
  const user = await service.createUser();
  const api = service.client({ token: user.token }).wordbank;
  for (const entry of entries) await api.create.mutate(entry);
  return user;
}

function show(user: TestUser, inserted: string[], baseUrl = service.url) {
  setAuthToken(user.token);
  view = render(
    <trpc.Provider client={createServiceClient(baseUrl)} queryClient={createQueryClient()}>
      <WordBankPanel onInsertWord={(t) => void inserted.push(t)} />
    </trpc.Provider>,
  );
}

describe('word bank panel', () => {
  test('lists entries with their source, tags and notes; a word inserts, a recording its transcription', async () => {
    const user = await userWith([
      { word: 'Midnight take', notes: 'we ran all night', source: { kind: 'recording' }, linkedSongId: 's1' },
      { word: 'Empty take', source: { kind: 'recording' }, linkedSongId: 's1' },
      { word: 'write', tags: ['verb'], source: { kind: 'word-family', seed: 'writer' } },
      { word: 'glove', source: { kind: 'manual' } },
    ]);
    const inserted: string[] = [];
    show(user, inserted);
    await until(() => $$('.wbp-entry').length === 4, 'four entries');
    expect($$('.wbp-source').map((e) => e.textContent)).toEqual([
      'Manual',
      'Word family of writer',
      'Recording',
      'Recording',
    ]);
    expect($$('.wbp-tag').map((e) => e.textContent)).toEqual(['verb']);
    const words = $$('.wbp-word');
    expect(words.map((b) => [b.getAttribute('aria-label'), b.title])).toEqual([
      ['Insert glove', 'Insert "glove" at cursor'],
      ['Insert write', 'Insert "write" at cursor'],
      ['Insert transcription: Empty take', 'Insert transcription at cursor'],
      ['Insert transcription: Midnight take', 'Insert transcription at cursor'],
    ]);
    for (const button of words) act(() => button.click());
    expect(inserted).toEqual(['glove', 'write', 'Empty take', 'we ran all night']);
    expect($$('.wbp-delete')[0]!.title).toBe('Delete "glove" from bank');
  });

  test('a search matches literally, and shows the empty text when nothing matches', async () => {
    const user = await userWith([{ word: '100%' }, { word: '1000' }]);
    show(user, []);
    await until(() => $$('.wbp-entry').length === 2, 'both entries');
    typeSearch('0%');
    await until(() => $$('.wbp-entry').length === 1, 'the search answer');
    expect($('.wbp-word')!.textContent).toBe('100%');
    typeSearch('zzz');
    await until(() => $('.wbp-empty') !== null, 'the empty text');
    expect(text()).toBe('No saved words yet. Tap the bookmark icon on any Lexiloom result to save it here.');
    typeSearch('  ');
    await until(() => $$('.wbp-entry').length === 2, 'the whole bank again');
  });

  test('deleting the last entry shows the empty-bank text once the list is fetched again', async () => {
    const user = await userWith([{ word: 'gone' }]);
    show(user, []);
    await until(() => $('.wbp-delete') !== null, 'the entry');
    act(() => $('.wbp-delete')!.click());
    await until(() => $('.wbp-empty') !== null, 'the empty bank');
    expect(service.rows('SELECT * FROM word_bank WHERE user_id = ?', user.id)).toEqual([]);
  });

  test('a list that fails says so', async () => {
    const user = await userWith([]);
    show(user, [], stoppedUrl);
    await until(() => $('.wbp-error') !== null, 'the error');
    expect($('.wbp-error')!.textContent).toBe('Could not load your word bank.');
  }, 30_000);
});

describe('saved words', () => {
  function Probe({ out }: { out: { saved?: WordBankSaved } }) {
    out.saved = useWordBankSaved();
    return null;
  }

  test('a word marked saved counts at once in any letter case; listed words count too', async () => {
    const user = await userWith([{ word: 'Heart' }]);
    setAuthToken(user.token);
    const out: { saved?: WordBankSaved } = {};
    view = render(
      <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
        <Probe out={out} />
      </trpc.Provider>,
    );
    await until(() => out.saved!.isSaved('HEART'), 'the listed word');
    expect(out.saved!.isSaved('Love')).toBe(false);
    act(() => out.saved!.markSaved('Love'));
    expect([out.saved!.isSaved('LOVE'), out.saved!.isSaved('love')]).toEqual([true, true]);
  });

  test.each([
    ['word-family', 'Word family'],
    ['manual', 'Manual'],
    ['sounds-like', 'Sounds like'],
  ])('humanizeKind(%s) is %s', (kind, label) => {
    expect(humanizeKind(kind)).toBe(label);
  });

  test('an entry without a source has no label', () => {
    expect(sourceLabel({ source: null })).toBeUndefined();
    expect(sourceLabel({ source: { kind: 'rhyme', seed: '' } })).toBe('Rhyme');
  });
});
