import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import {
  NO_CODE,
  OAUTH_MESSAGE_TYPE,
  POPUP_BLOCKED,
  STATE_MISMATCH,
  TIMED_OUT,
  WINDOW_CLOSED,
  runOAuthPopup,
  type OAuthPopupEnv,
} from './oauthPopup';

const ORIGIN = 'versari://localhost';

interface Scripted {
  env: OAuthPopupEnv;
  popup: { closed: boolean; close(): void; closeCalls: number };
  opened: [string, string, string][];
  post(data: unknown, origin?: string): void;
  broadcast(data: unknown): void;
  listeners(): number;
  channelClosed(): boolean;
}

function scripted(options: { blocked?: boolean } = {}): Scripted {
  const messages = new EventTarget();
  const popup = {
    closed: false,
    closeCalls: 0,
    close() {
      this.closed = true;
      this.closeCalls += 1;
    },
  };
  const opened: [string, string, string][] = [];
  let count = 0;
  const add = messages.addEventListener.bind(messages);
  const remove = messages.removeEventListener.bind(messages);
  const channel = {
    onmessage: null as ((event: MessageEvent) => void) | null,
    closed: false,
    close() {
      this.closed = true;
    },
  };
  return {
    popup,
    opened,
    env: {
      open: (url, name, features) => {
        opened.push([url, name, features]);
        return options.blocked ? null : popup;
      },
      messages: {
        addEventListener: (...args: Parameters<EventTarget['addEventListener']>) => {
          count += 1;
          add(...args);
        },
        removeEventListener: (...args: Parameters<EventTarget['removeEventListener']>) => {
          count -= 1;
          remove(...args);
        },
      },
      origin: ORIGIN,
      channel: () => channel,
    },
    post: (data, origin = ORIGIN) => messages.dispatchEvent(new MessageEvent('message', { data, origin })),
    broadcast: (data) => channel.onmessage?.(new MessageEvent('message', { data })),
    listeners: () => count,
    channelClosed: () => channel.closed,
  };
}

const answer = (fields: Partial<{ code: string | null; error: string | null; state: string | null }>) => ({
  type: OAUTH_MESSAGE_TYPE,
  code: null,
  error: null,
  state: 'st',
  ...fields,
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

test('opens the named pop-up and resolves with the code of the first own-origin message', async () => {
  const s = scripted();
  const result = runOAuthPopup('https://auth.example/x', 'st', s.env);
  expect(s.opened).toEqual([
    [
      'https://auth.example/x',
      'versari_oauth',
      'width=540,height=660,popup,toolbar=no,menubar=no,scrollbars=yes',
    ],
  ]);
  s.post(answer({ code: 'from-elsewhere' }), 'https://evil.example');
  s.post({ type: 'OTHER', code: 'x', state: 'st' });
  s.post('VERSARI_OAUTH_CODE');
  s.post(answer({ code: 'the-code' }));
  s.post(answer({ code: 'second' }));
  await expect(result).resolves.toBe('the-code');
  expect(s.popup.closeCalls).toBe(1);
  expect(s.listeners()).toBe(0);
  expect(s.channelClosed()).toBe(true);
  expect(vi.getTimerCount()).toBe(0);
});

test.each([
  { name: 'another state', data: answer({ state: 'other', code: 'c' }), error: STATE_MISMATCH },
  { name: 'no state', data: answer({ state: null, code: 'c' }), error: STATE_MISMATCH },
  {
    name: 'a provider error',
    data: answer({ error: 'access_denied' }),
    error: 'Provider error: access_denied',
  },
  { name: 'neither code nor error', data: answer({}), error: NO_CODE },
])('an own-origin message with $name rejects', async ({ data, error }) => {
  const s = scripted();
  const result = runOAuthPopup('u', 'st', s.env);
  s.post(data);
  await expect(result).rejects.toThrow(error);
  expect(s.popup.closed).toBe(true);
});

test('the broadcast channel carries the answer when the opener was lost', async () => {
  const s = scripted();
  const result = runOAuthPopup('u', 'st', s.env);
  s.broadcast({ nonsense: true });
  s.broadcast(answer({ code: 'by-channel' }));
  await expect(result).resolves.toBe('by-channel');
});

test('a blocked pop-up fails at once', async () => {
  await expect(runOAuthPopup('u', 'st', scripted({ blocked: true }).env)).rejects.toThrow(POPUP_BLOCKED);
});

test('a pop-up closed by hand ends the attempt within 800 ms', async () => {
  const s = scripted();
  const result = runOAuthPopup('u', 'st', s.env);
  const settled = vi.fn();
  result.catch(settled);
  await vi.advanceTimersByTimeAsync(5_000);
  s.popup.closed = true;
  await vi.advanceTimersByTimeAsync(799);
  await vi.advanceTimersByTimeAsync(1);
  expect(settled).toHaveBeenCalledWith(new Error(WINDOW_CLOSED));
  expect(vi.getTimerCount()).toBe(0);
});

test('after 10 minutes the pop-up is closed and the attempt times out; a later message changes nothing', async () => {
  const s = scripted();
  const result = runOAuthPopup('u', 'st', s.env);
  const outcome = result.then(
    (code) => `code ${code}`,
    (error: Error) => error.message,
  );
  // The poll sees the pop-up open all the while.
  s.popup.close = () => {
    s.popup.closeCalls += 1;
  };
  await vi.advanceTimersByTimeAsync(599_999);
  expect(s.popup.closeCalls).toBe(0);
  await vi.advanceTimersByTimeAsync(1);
  s.post(answer({ code: 'late' }));
  expect(await outcome).toBe(TIMED_OUT);
  expect(s.popup.closeCalls).toBe(1);
});
