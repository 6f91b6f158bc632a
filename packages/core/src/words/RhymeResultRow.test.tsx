// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import type { RhymeResult } from './results';
import { RhymeResultRow, type RhymeResultRowProps } from './RhymeResultRow';
import { RhymeSectionView, type RhymeSectionProps } from './RhymeSection';

let view: Rendered | null = null;
let clipboard: string[];
let clipboardFails: boolean;

beforeEach(() => {
  vi.useFakeTimers();
  clipboard = [];
  clipboardFails = false;
  vi.stubGlobal('navigator', {
    ...navigator,
    clipboard: {
      writeText: (t: string) =>
        clipboardFails ? Promise.reject(new Error('denied')) : (clipboard.push(t), Promise.resolve()),
    },
  });
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const long = `${'a very long definition '.repeat(6)}end`;
const result = (extra: Partial<RhymeResult> = {}): RhymeResult => ({
  word: 'apart',
  syllables: 2,
  confidence: 1,
  rhymeType: 'perfect',
  partOfSpeech: 'adv',
  definition: long,
  ...extra,
});

function row(props: Partial<RhymeResultRowProps> = {}) {
  const saves: string[] = [];
  const selects: string[] = [];
  view = render(
    <RhymeResultRow
      result={result()}
      variant="full"
      showDefinitions
      showSyllables
      showConfidence={false}
      showTypeLabel
      isSaved={false}
      onSave={(w) => void saves.push(w)}
      {...props}
    />,
  );
  return { saves, selects };
}
const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const press = (el: HTMLElement, key: string) =>
  act(() => void el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
const flush = () => act(async () => void (await Promise.resolve()));

describe('result row', () => {
  test('draws the word, badges, type label and the cut definition; ArrowRight shows it whole', () => {
    row();
    const item = $('[data-testid="rhyme.result.item"]')!;
    expect(item.getAttribute('aria-label')).toBe('Rhyme result apart');
    expect(item.className).toBe('rhyme-row rhyme-row-full rhyme-row-two-line');
    expect($('.rhyme-row-type-label')!.textContent).toBe('Perfect');
    expect($('.rhyme-row-gloss')!.textContent!.endsWith('…')).toBe(true);
    press(item, 'ArrowRight');
    expect($('.rhyme-row-gloss')!.textContent).toBe(long);
    expect($('[data-testid="rhyme.row.expand"]')!.getAttribute('aria-label')).toBe(
      'Collapse definition for apart',
    );
  });

  test('a short definition offers no expand and ArrowRight does nothing', () => {
    row({ result: result({ definition: 'short' }) });
    expect($('[data-testid="rhyme.row.expand"]')).toBeNull();
    press($('[data-testid="rhyme.result.item"]')!, 'ArrowRight');
    expect($('.rhyme-row-gloss')!.textContent).toBe('short');
  });

  test('Enter copies the trimmed word; copied for 1500 ms, then idle', async () => {
    row({ result: result({ word: ' apart ' }) });
    press($('[data-testid="rhyme.result.item"]')!, 'Enter');
    await flush();
    expect(clipboard).toEqual(['apart']);
    expect($('.rhyme-row-sr-only')!.textContent).toBe('Copied apart');
    act(() => vi.advanceTimersByTime(1499));
    expect($('.rhyme-row-sr-only')!.textContent).toBe('Copied apart');
    act(() => vi.advanceTimersByTime(1));
    expect($('.rhyme-row-sr-only')!.textContent).toBe('');
  });

  test('a failed copy shakes the button with its title for 600 ms', async () => {
    clipboardFails = true;
    row();
    act(() => $('[data-testid="rhyme.row.copy"]')!.click());
    await flush();
    const copy = $('[data-testid="rhyme.row.copy"]')!;
    expect([copy.title, copy.classList.contains('rhyme-row-action-btn-shake')]).toEqual([
      "Couldn't copy — try again",
      true,
    ]);
    act(() => vi.advanceTimersByTime(600));
    expect(copy.title).toBe('Copy "apart"');
  });

  test('"b" on a saved row saves again; the button press does not reach the row', async () => {
    const { saves } = row({ isSaved: true });
    press($('[data-testid="rhyme.result.item"]')!, 'b');
    act(() => $('[data-testid="rhyme.row.bank"]')!.click());
    await flush();
    expect(saves).toEqual(['apart', 'apart']);
    expect(clipboard).toEqual([]);
    expect($('[data-testid="rhyme.row.bank"]')!.getAttribute('aria-label')).toBe('apart saved to Word Bank');
  });

  test('a compact row without onSelect does nothing on Enter; with it, Enter selects', async () => {
    row({ variant: 'compact' });
    press($('[data-testid="rhyme.result.item"]')!, 'Enter');
    await flush();
    expect(clipboard).toEqual([]);
    view!.unmount();
    const picked: string[] = [];
    row({ variant: 'compact', onSelect: (w) => void picked.push(w) });
    press($('[data-testid="rhyme.result.item"]')!, ' ');
    expect(picked).toEqual(['apart']);
  });

  test('a multi-syllable match highlights its tail and says so', () => {
    row({
      result: result({
        word: 'together',
        matchedSyllables: 2,
        definition: undefined,
        partOfSpeech: undefined,
      }),
    });
    expect($('.rhyme-row-word-tail-highlight')!.textContent).toBe('gether');
    expect($('.rhyme-row-multi-match-badge')!.textContent).toBe('2-syl match');
    expect($('[data-testid="rhyme.result.item"]')!.getAttribute('aria-label')).toBe(
      'Rhyme result together, 2-syllable match',
    );
  });
});

describe('rhyme section', () => {
  function section(props: Partial<RhymeSectionProps> = {}) {
    const calls: string[] = [];
    view = render(
      <RhymeSectionView
        section={{
          key: 'near',
          title: 'Near',
          results: [result({ word: 'hard' }), result({ word: 'card' })],
          hiddenCount: 3,
        }}
        collapsed={false}
        onToggleCollapse={(k) => void calls.push(`toggle ${k}`)}
        onCopyAll={(k, t) => void calls.push(`copy ${k} ${t}`)}
        copied={false}
        revealObscure={false}
        onRevealObscure={(k) => void calls.push(`reveal ${k}`)}
        onHideObscureAgain={(k) => void calls.push(`hide ${k}`)}
        rowSettings={{
          showDefinitions: false,
          showSyllables: true,
          showConfidence: true,
          showTypeLabel: true,
        }}
        isSaved={() => false}
        onSave={() => {}}
        hasMore
        onShowMore={(k) => void calls.push(`more ${k}`)}
        onShowAll={(k) => void calls.push(`all ${k}`)}
        {...props}
      />,
    );
    return calls;
  }

  test('header, copy all, obscure footer and paging', () => {
    const calls = section();
    expect($('.rhyme-section-count')!.textContent).toBe('2');
    expect($('.rhyme-obscure-footer')!.textContent).toBe('3 obscure words hidden · show');
    act(() => $('[data-testid="rhyme.section.copy-all"]')!.click());
    act(() => $('[data-testid="rhyme.obscure.reveal"]')!.click());
    act(() => $('[data-testid="rhyme.paging.show-more"]')!.click());
    act(() => $('[data-testid="rhyme.paging.show-all"]')!.click());
    expect(calls).toEqual(['copy near hard\ncard', 'reveal near', 'more near', 'all near']);
    expect($('[data-testid="rhyme.paging.show-more"]')!.getAttribute('aria-label')).toBe(
      'Show 25 more Near results',
    );
  });

  test('collapsed keeps the header and count and hides the rows and footers', () => {
    section({ collapsed: true, copied: true });
    expect($('.rhyme-section-count')!.textContent).toBe('2');
    expect($('.rhyme-section-body')).toBeNull();
    expect($('[data-testid="rhyme.section.copy-all"]')!.textContent).toBe('Copied');
  });

  test('revealed: the footer offers to hide again', () => {
    const calls = section({ revealObscure: true });
    expect($('.rhyme-obscure-footer')!.textContent).toBe('Obscure words shown for this search. hide again');
    act(() => $('.rhyme-obscure-link')!.click());
    expect(calls).toEqual(['hide near']);
  });
});
