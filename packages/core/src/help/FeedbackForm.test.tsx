// @vitest-environment happy-dom
/// <reference types="node" />
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, expect, test } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, setHostBridge, trpc } from '../api';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { DEFAULT_FEEDBACK_EMAIL } from './feedback';
import { FeedbackForm } from './FeedbackForm';

let service: TestService;
/** The address of a service that has stopped. */
let stoppedUrl: string;
let user: TestUser;
let view: Rendered | null = null;

beforeAll(async () => {
  const stopped = await startTestService();
  stoppedUrl = stopped.url;
  await stopped.stop();
  service = await startTestService();
  user = await service.createUser();
}, 60_000);
afterAll(() => service.stop());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  setHostBridge(null);
});

const $ = <T extends HTMLElement = HTMLElement>(selector: string) =>
  view!.container.querySelector<T>(selector);
const text = () => view?.container.textContent ?? '';
const sendButton = () => $<HTMLButtonElement>('.feedback-send')!;

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 500 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${text()}")`);
}

/** Sets a field's value as typing does, so that React sees the change. */
function type(selector: string, value: string) {
  const field = $<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>(selector)!;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value')!.set!;
  act(() => {
    setter.call(field, value);
    field.dispatchEvent(
      new Event(field instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }),
    );
  });
}

function show(baseUrl = service.url, articleId?: string) {
  setAuthToken(user.token);
  view = render(
    <trpc.Provider client={createServiceClient(baseUrl)} queryClient={createQueryClient()}>
      <FeedbackForm {...(articleId ? { articleId } : {})} />
    </trpc.Provider>,
  );
}

const stored = (message: string) =>
  service.rows<{ category: string; message: string; email: string | null; diagnostics: string }>(
    'SELECT category, message, email, diagnostics FROM feedback WHERE user_id = ? AND message = ?',
    user.id,
    message,
  );

test('the form as it first shows: labels, placeholders, limits, and Send disabled for blanks', () => {
  show();
  expect($('.feedback-title')?.textContent).toBe('Send feedback');
  expect([...view!.container.querySelectorAll('label')].map((l) => l.textContent)).toEqual([
    "What's this about?",
    'Message',
    'Email (optional)',
  ]);
  expect([...view!.container.querySelectorAll('option')].map((o) => [o.value, o.textContent])).toEqual([
    ['bug', 'Report a bug'],
    ['idea', 'Share an idea'],
    ['question', 'Ask a question'],
  ]);
  const message = $<HTMLTextAreaElement>('.feedback-message')!;
  expect([message.getAttribute('rows'), message.maxLength, message.placeholder]).toEqual([
    '6',
    5000,
    "Tell us what's on your mind…",
  ]);
  expect($<HTMLInputElement>('.feedback-email')!.placeholder).toBe('So we can follow up');
  expect(sendButton().textContent).toBe('Send feedback');
  expect(sendButton().disabled).toBe(true);
  type('.feedback-message', '  \n\t ');
  expect(sendButton().disabled).toBe(true);
  type('.feedback-message', ' x ');
  expect(sendButton().disabled).toBe(false);
});

test('a message of exactly 5000 characters is sent; a blank address stores none; Send another starts afresh', async () => {
  show(service.url, 'voice-commands');
  const message = `${'m'.repeat(4999)}!`;
  type('.feedback-category', 'idea');
  type('.feedback-message', message);
  type('.feedback-email', '   ');
  act(() => sendButton().click());
  expect(sendButton().textContent).toBe('Sending…');
  expect(sendButton().disabled).toBe(true);
  await until(() => $('.feedback-thanks') !== null, 'the thanks');
  expect(text()).toBe('Thanks for the feedback!We read every submission.Send another');
  const [row] = stored(message);
  expect(row).toMatchObject({ category: 'idea', email: null });
  expect(JSON.parse(row!.diagnostics)).toMatchObject({ platform: 'desktop', articleId: 'voice-commands' });

  act(() => $<HTMLButtonElement>('.feedback-again')!.click());
  expect($<HTMLSelectElement>('.feedback-category')!.value).toBe('bug');
  expect($<HTMLTextAreaElement>('.feedback-message')!.value).toBe('');
  expect($<HTMLInputElement>('.feedback-email')!.value).toBe('');
  expect(sendButton().disabled).toBe(true);
});

test('Enter in the address field sends, with the address trimmed', async () => {
  show();
  type('.feedback-message', 'Enter sends');
  type('.feedback-email', ' me@example.com ');
  act(() => {
    $('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
  });
  await until(() => $('.feedback-thanks') !== null, 'the thanks');
  expect(stored('Enter sends')).toMatchObject([{ category: 'bug', email: 'me@example.com' }]);
});

test.each([
  { name: 'the service has stopped', address: () => stoppedUrl, email: '' },
  { name: 'the service refuses the address', address: () => service.url, email: 'not an address' },
])('when $name, the form stays filled and offers the same message by e-mail', async ({ address, email }) => {
  show(address(), 'voice-commands');
  type('.feedback-category', 'question');
  type('.feedback-message', 'Where are my songs?');
  type('.feedback-email', email);
  act(() => sendButton().click());
  await until(() => $('.feedback-error') !== null, 'the error line');
  expect($('.feedback-error')?.textContent).toBe("Couldn't send that. Send it by email instead.");
  expect($<HTMLTextAreaElement>('.feedback-message')!.value).toBe('Where are my songs?');
  expect($<HTMLSelectElement>('.feedback-category')!.value).toBe('question');
  const link = $<HTMLAnchorElement>('.feedback-mail-link')!.getAttribute('href')!;
  expect(
    link.startsWith(`mailto:${DEFAULT_FEEDBACK_EMAIL}?subject=%5BVersari%5D%20Ask%20a%20question&body=`),
  ).toBe(true);
  const body = decodeURIComponent(link.split('&body=')[1]!);
  expect(body).toMatch(
    /^Where are my songs\?\n\n— Diagnostics —\nPlatform: desktop\nApp version: \d+\.\d+\.\d+\n/,
  );
  expect(body).toContain('\nArticle: voice-commands');
  // A new try is possible at once.
  expect(sendButton().disabled).toBe(false);
});

test('after a failure, an emptied message is mailed as "(no message)"', async () => {
  show(stoppedUrl);
  type('.feedback-message', 'gone soon');
  act(() => sendButton().click());
  await until(() => $('.feedback-error') !== null, 'the error line');
  type('.feedback-message', '');
  const link = $<HTMLAnchorElement>('.feedback-mail-link')!.getAttribute('href')!;
  expect(decodeURIComponent(link.split('&body=')[1]!).startsWith('(no message)\n\n— Diagnostics —')).toBe(
    true,
  );
});

test('in the desktop host the mail link goes to the opener, and the page does not follow it', async () => {
  const calls: [string, unknown][] = [];
  setHostBridge({
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      return null as T;
    },
  });
  show(stoppedUrl);
  type('.feedback-message', 'By mail');
  act(() => sendButton().click());
  await until(() => $('.feedback-error') !== null, 'the error line');
  const link = $<HTMLAnchorElement>('.feedback-mail-link')!;
  const click = new MouseEvent('click', { bubbles: true, cancelable: true });
  act(() => void link.dispatchEvent(click));
  expect(click.defaultPrevented).toBe(true);
  expect(calls.filter(([command]) => command === 'plugin:opener|open_url')).toEqual([
    ['plugin:opener|open_url', { url: link.getAttribute('href') }],
  ]);
});
