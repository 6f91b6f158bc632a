// @vitest-environment happy-dom
/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { startTestService, type TestService, type TestUser } from '@versari/service/testing.js';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';

import { createQueryClient, createServiceClient, setAuthToken, trpc } from '../../api';
import { emailVerifyBannerDismissedKey } from '../../storage/accountScope';
import { render, type Rendered } from '../toasts/renderForTest';
import { EmailVerifyBanner } from './EmailVerifyBanner';

let service: TestService;
let view: Rendered | null = null;

beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());
beforeEach(() => sessionStorage.clear());
afterEach(() => {
  view?.unmount();
  view = null;
  setAuthToken(null);
  vi.restoreAllMocks();
});

const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const text = () => view?.container.textContent ?? '';
const mailsSent = () => {
  try {
    return readdirSync(join(dirname(service.databasePath), 'outbox')).length;
  } catch {
    return 0;
  }
};

async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 300 && !check(); i += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  }
  if (!check()) throw new Error(`never: ${what} (screen: "${text()}")`);
}

/** Counts the service's answers that have arrived, so that a test can wait for one and then look. */
function countAnswers(): () => number {
  const fetch = globalThis.fetch;
  let answered = 0;
  vi.spyOn(globalThis, 'fetch').mockImplementation((...args) =>
    fetch(...args).finally(() => {
      answered += 1;
    }),
  );
  return () => answered;
}

/** A few more turns of the event loop, for renders that follow an answer. */
async function settle() {
  for (let i = 0; i < 5; i += 1) await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
}

async function show(user: TestUser) {
  setAuthToken(user.token);
  const client = createServiceClient(service.url);
  view = render(
    <trpc.Provider client={client} queryClient={createQueryClient()}>
      <EmailVerifyBanner accountId={user.id} />
    </trpc.Provider>,
  );
}

test('an unverified account sees the banner; Resend mails a link and the button goes', async () => {
  const user = await service.createUser(undefined, { emailVerified: false });
  await show(user);
  await until(() => $('[role="status"]') !== null, 'the banner');
  expect($('.email-verify-banner-text')?.textContent).toBe(
    'Please verify your email address to secure your account.',
  );
  expect($('.lucide-mail-warning')).not.toBeNull();
  expect($('[aria-label="Dismiss"]')).not.toBeNull();

  const before = mailsSent();
  act(() => $('.email-verify-banner-resend')!.click());
  await until(() => $('.email-verify-banner-resend') === null, 'the resend to finish');
  expect($('.email-verify-banner-text')?.textContent).toBe(
    'Verification email sent — check your inbox (and spam).',
  );
  expect(mailsSent()).toBe(before + 1);
});

test('while the request runs the button reads "Sending…" and does not answer', async () => {
  const user = await service.createUser(undefined, { emailVerified: false });
  const fetch = globalThis.fetch;
  let release: () => void = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  const sends = vi.fn();
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    if (!String(input instanceof Request ? input.url : input).includes('requestEmailVerification')) {
      return fetch(input, init);
    }
    sends();
    return held.then(() => fetch(input, init));
  });
  await show(user);
  await until(() => $('.email-verify-banner-resend') !== null, 'the banner');
  act(() => $('.email-verify-banner-resend')!.click());
  await until(() => $('.email-verify-banner-resend')?.textContent === 'Sending…', 'the pending state');
  expect($('.email-verify-banner-resend')?.hasAttribute('disabled')).toBe(true);
  act(() => $('.email-verify-banner-resend')!.click());
  release();
  await until(() => $('.email-verify-banner-resend') === null, 'the resend to finish');
  expect(sends).toHaveBeenCalledOnce();
});

test('a refused resend changes nothing and can be tried again', async () => {
  const user = await service.createUser(undefined, { emailVerified: false });
  // The service allows a few mails per account; these use them up.
  const direct = service.client({ token: user.token });
  for (let i = 0; i < 3; i += 1) await direct.auth.requestEmailVerification.mutate();
  const answers = countAnswers();
  await show(user);
  await until(() => $('.email-verify-banner-resend') !== null, 'the banner');

  for (let attempt = 1; attempt <= 2; attempt += 1) {
    act(() => $('.email-verify-banner-resend')!.click());
    await until(() => answers() === 1 + attempt, 'the refusal');
    await settle();
    expect($('.email-verify-banner-resend')?.textContent).toBe('Resend');
    expect($('.email-verify-banner-resend')?.hasAttribute('disabled')).toBe(false);
    expect($('.email-verify-banner-text')?.textContent).toBe(
      'Please verify your email address to secure your account.',
    );
  }
});

test('once the link is used, the banner goes when the window is focused again', async () => {
  const user = await service.createUser(undefined, { emailVerified: false });
  await show(user);
  await until(() => $('[role="status"]') !== null, 'the banner');
  await service.client({ token: user.token }).auth.requestEmailVerification.mutate();
  const outbox = join(dirname(service.databasePath), 'outbox');
  const mails = readdirSync(outbox).map((name) => readFileSync(join(outbox, name), 'utf8'));
  const link = mails
    .filter((mail) => mail.includes(`To: ${user.email}`))
    .map((mail) => /http:\/\/127\.0\.0\.1:\d+\/auth\/verify\?token=\S+/.exec(mail)?.[0])
    .find((found) => found !== undefined);
  expect(link).toBeDefined();
  expect((await fetch(link!)).status).toBe(200);
  act(() => {
    window.dispatchEvent(new Event('focus'));
  });
  await until(() => $('[role="status"]') === null, 'the banner to go');
});

test('a verified account sees nothing', async () => {
  const user = await service.createUser(undefined, { emailVerified: true });
  const answers = countAnswers();
  await show(user);
  await until(() => answers() === 1, 'the profile');
  await settle();
  expect(view!.container.innerHTML).toBe('');
});

test('dismissing hides it for the rest of the session for this account only', async () => {
  const alice = await service.createUser(undefined, { emailVerified: false });
  const bob = await service.createUser(undefined, { emailVerified: false });
  await show(alice);
  await until(() => $('[aria-label="Dismiss"]') !== null, 'the banner');
  act(() => $('[aria-label="Dismiss"]')!.click());
  expect(view!.container.innerHTML).toBe('');
  expect(sessionStorage.getItem(emailVerifyBannerDismissedKey(alice.id))).toBe('1');

  view!.unmount();
  const answers = countAnswers();
  await show(alice);
  await settle();
  expect(view!.container.innerHTML).toBe('');
  expect(answers()).toBe(0);

  view!.unmount();
  await show(bob);
  await until(() => $('[role="status"]') !== null, "the other account's banner");
});

test('session storage failing: the banner still shows and dismisses', async () => {
  const user = await service.createUser(undefined, { emailVerified: false });
  vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
    throw new Error('storage is disabled');
  });
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
    throw new Error('storage is disabled');
  });
  await show(user);
  await until(() => $('[aria-label="Dismiss"]') !== null, 'the banner');
  act(() => $('[aria-label="Dismiss"]')!.click());
  expect(view!.container.innerHTML).toBe('');
});
