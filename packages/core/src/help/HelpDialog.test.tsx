// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../api';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { HelpDialog } from './HelpDialog';
import { HelpMarkdown } from './HelpMarkdown';
import { HelpProvider, useHelp } from './HelpProvider';

let service: TestService;
let user: TestUser;
let view: Rendered | null = null;

beforeAll(async () => {
  service = await startTestService();
  user = await service.createUser();
}, 60_000);
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  vi.restoreAllMocks();
});

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const shownTitle = () => $('.help-article__title')?.textContent ?? null;
const click = (element: HTMLElement | null | undefined) => {
  if (!element) throw new Error('nothing to click');
  act(() => element.click());
};
const button = (label: string, within = '.help-modal') =>
  [...document.querySelectorAll<HTMLElement>(`${within} button`)].find((b) => b.textContent === label);

function type(selector: string, value: string) {
  const field = $<HTMLInputElement | HTMLTextAreaElement>(selector)!;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value')!.set!;
  act(() => {
    setter.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** A stand-in for the rest of the page: it opens help the ways the page does. */
function Opener() {
  const { openHelp } = useHelp();
  return (
    <div className="opener">
      <button type="button" onClick={() => openHelp()}>
        Help
      </button>
      <button type="button" onClick={() => openHelp('voice-commands')}>
        commands
      </button>
      <button type="button" onClick={() => openHelp('biometric-unlock')}>
        phone only
      </button>
      <button type="button" onClick={() => openHelp('tab-and-indentation', 'tab-indenting-leaving')}>
        anchored
      </button>
      <button type="button" onClick={() => openHelp('welcome', 'a"b]')}>
        odd anchor
      </button>
    </div>
  );
}

function show() {
  setAuthToken(user.token);
  view = render(
    <trpc.Provider client={createServiceClient(service.url)} queryClient={createQueryClient()}>
      <HelpProvider>
        <Opener />
        <HelpDialog />
      </HelpProvider>
    </trpc.Provider>,
  );
}
const open = (label: string) => click(button(label, '.opener'));

test('Help opens on the welcome article with its screenshot, and Escape closes the dialog', () => {
  show();
  expect($('.help-modal')).toBeNull();
  open('Help');
  expect($('.help-modal')!.getAttribute('aria-labelledby')).toBe($('.help-title')!.id);
  expect($('.help-title')!.textContent).toBe('Help & Feedback');
  expect(shownTitle()).toBe('Welcome to Versari');
  const image = $<HTMLImageElement>('.help-screenshot img')!;
  expect([image.getAttribute('src'), image.alt, image.getAttribute('loading')]).toEqual([
    '/help-assets/help-center.png',
    'The in-app Help & Feedback center',
    'lazy',
  ]);
  expect($('.help-topic--active')!.textContent).toBe('Welcome to Versari');
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  });
  expect($('.help-modal')).toBeNull();
});

test('an article not for the desktop opens the first desktop article instead', () => {
  show();
  open('phone only');
  expect(shownTitle()).toBe('Welcome to Versari');
});

test('typing searches at once; a chosen hit clears the query and shows the article in the topic list', () => {
  show();
  open('Help');
  type('.help-search', 'tap tempo');
  const hits = $$('.help-topic');
  expect(hits[0]!.querySelector('.help-topic__title')!.textContent).toBe('Tap tempo');
  expect(hits[0]!.querySelector('.help-topic__match')!.textContent).toBe('Title');
  expect($$('.help-category__title')).toHaveLength(0);

  type('.help-search', 'zzz');
  expect($('.help-topics')!.textContent).toBe('No results for “zzz”.');
  type('.help-search', '   ');
  expect($$('.help-category__title').map((h) => h.textContent)).toContain('Getting Started');

  type('.help-search', 'tap tempo');
  click($$('.help-topic')[0]);
  expect($<HTMLInputElement>('.help-search')!.value).toBe('');
  expect(shownTitle()).toBe('Tap tempo');
  expect($('.help-topic--active')!.textContent).toBe('Tap tempo');
  expect($$('.help-category__title').at(-1)!.textContent).toBe('Feedback');
});

test('a related link back to the article requested before shows it again, as do links in the body', () => {
  show();
  open('commands');
  expect(shownTitle()).toBe('Voice commands');
  click(button('Dictation in the editor'));
  expect(shownTitle()).toBe('Dictation in the editor');
  click(button('Voice commands', '.help-related'));
  expect(shownTitle()).toBe('Voice commands');
  click(button('Dictation in the editor'));
  click($$('.help-md-inline-link').find((b) => b.textContent === "Dictation isn't working"));
  expect(shownTitle()).toBe("Dictation isn't working");
});

test('Send feedback carries the shown article, and none from the settings reference', async () => {
  show();
  open('commands');
  click(button('Send feedback'));
  expect($('.feedback-title')!.textContent).toBe('Send feedback');
  type('.feedback-message', 'from an article');
  click($('.feedback-send'));

  click(button('Settings reference'));
  expect($('.help-settings h1')!.textContent).toBe('Settings reference');
  expect($$('.help-settings__table thead th').map((th) => th.textContent)).toEqual([
    'Setting',
    'What it does',
    'Default',
    'Platforms',
  ]);
  expect($$('.help-settings__table tbody tr')).toHaveLength(193);
  click(button('Send feedback'));
  type('.feedback-message', 'from the reference');
  click($('.feedback-send'));

  const diagnostics = async (message: string) => {
    for (let i = 0; i < 500; i += 1) {
      const [row] = service.rows<{ diagnostics: string }>(
        'SELECT diagnostics FROM feedback WHERE user_id = ? AND message = ?',
        user.id,
        message,
      );
      if (row) return JSON.parse(row.diagnostics) as Record<string, unknown>;
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    }
    throw new Error(`never stored: ${message}`);
  };
  expect((await diagnostics('from an article')).articleId).toBe('voice-commands');
  expect(await diagnostics('from the reference')).not.toHaveProperty('articleId');
}, 60_000);

test('an anchor scrolls its heading to the top of the pane; one no selector can name scrolls nowhere', () => {
  const scrolled: unknown[] = [];
  vi.spyOn(HTMLElement.prototype, 'scrollTo').mockImplementation(function (this: HTMLElement, options) {
    scrolled.push([this.className, options]);
  });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    return { top: this.id === 'tab-indenting-leaving' ? 340 : 100 } as DOMRect;
  });
  show();
  open('anchored');
  expect(shownTitle()).toBe('Tab, indenting & leaving the editor');
  expect(scrolled).toEqual([['help-content', { top: 240 }]]);
  scrolled.length = 0;
  expect(() => open('odd anchor')).not.toThrow();
  expect(shownTitle()).toBe('Welcome to Versari');
  expect(scrolled).toEqual([]);
});

test('external links go to the opener; any other target opens an article and never a URL', () => {
  const opened: string[] = [];
  const opener = { open: async (url: string) => void opened.push(url) };
  view = render(
    <HelpProvider>
      <HelpMarkdown
        body={'[site](HTTPS://example.com/a) [bad](javascript:alert(1)) [topic](voice-commands)'}
        opener={opener}
      />
      <HelpDialog />
    </HelpProvider>,
  );
  const site = $<HTMLAnchorElement>('a.help-md-link')!;
  expect([site.target, site.rel]).toEqual(['_blank', 'noopener noreferrer']);
  click(site);
  expect(opened).toEqual(['HTTPS://example.com/a']);
  const inline = $$('.help-md-inline-link');
  expect(inline.map((b) => [b.tagName, b.textContent])).toEqual([
    ['BUTTON', 'bad'],
    ['BUTTON', 'topic'],
  ]);
  click(inline[0]);
  expect(shownTitle()).toBe('Welcome to Versari');
  click(inline[1]);
  expect(shownTitle()).toBe('Voice commands');
});

test('useHelp outside a provider says so', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Opener />)).toThrow('useHelp must be used within a HelpProvider');
});
