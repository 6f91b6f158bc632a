import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { NOT_IN_HOST, setHostBridge } from '../../api';
import {
  hostUrlOpener,
  formatUserCode,
  isOpenableSignInUrl,
  pollForDesktopOAuth,
  spokenUserCode,
  type DesktopOAuthAnswer,
} from './desktopOAuth';

test.each([
  ['123456', '123 456'],
  ['1234567', '1234567'],
  ['12a456', '12a456'],
  ['12345', '12345'],
  ['', ''],
])('formatUserCode(%j) is %j', (code, shown) => {
  expect(formatUserCode(code)).toBe(shown);
});

test('the spoken code spells each character', () => {
  expect(spokenUserCode('123456')).toBe('1 2 3 4 5 6');
});

test.each([
  { url: 'https://accounts.example.com/desktop?x=1', ok: true },
  { url: 'http://127.0.0.1:8787/auth/desktop?provider=google', ok: true },
  { url: 'http://127.0.0.1:9999/auth/desktop', ok: false },
  { url: 'http://evil.example.com/', ok: false },
  { url: 'file:///etc/passwd', ok: false },
  { url: 'javascript:alert(1)', ok: false },
  { url: 'not a url', ok: false },
])('sign-in address $url may be opened: $ok', ({ url, ok }) => {
  expect(isOpenableSignInUrl(url, 'http://127.0.0.1:8787')).toBe(ok);
});

describe('polling for the browser sign-in', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const ready: DesktopOAuthAnswer = { ready: true, token: 'tok', userJson: '{"id":"u1"}' };

  test('failing and unfinished polls are ignored until the answer is ready; the first poll waits 2 s', async () => {
    const answers: (DesktopOAuthAnswer | Error)[] = [
      new TypeError('Failed to fetch'),
      { ready: false },
      { ready: true, token: '', userJson: '{}' },
      ready,
    ];
    const poll = vi.fn(async () => {
      const next = answers.shift()!;
      if (next instanceof Error) throw next;
      return next;
    });
    const result = pollForDesktopOAuth(poll, 'n1', new AbortController().signal);
    await vi.advanceTimersByTimeAsync(1999);
    expect(poll).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(4 * 2000);
    await expect(result).resolves.toEqual({ token: 'tok', userJson: '{"id":"u1"}' });
    expect(poll).toHaveBeenCalledTimes(4);
    expect(poll).toHaveBeenCalledWith('n1');
  });

  test('after 180 s without an answer: nothing, after at most 90 polls', async () => {
    const poll = vi.fn(async () => ({ ready: false }));
    const result = pollForDesktopOAuth(poll, 'n1', new AbortController().signal);
    await vi.advanceTimersByTimeAsync(180_000);
    await expect(result).resolves.toBeNull();
    expect(poll).toHaveBeenCalledTimes(90);
  });

  test('an abort ends the wait at once', async () => {
    const poll = vi.fn(async () => ready);
    const controller = new AbortController();
    const result = pollForDesktopOAuth(poll, 'n1', controller.signal);
    await vi.advanceTimersByTimeAsync(500);
    controller.abort();
    await expect(result).resolves.toBeNull();
    expect(poll).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  test('shorter intervals and limits for tests', async () => {
    const poll = vi.fn(async () => ({ ready: false }));
    const result = pollForDesktopOAuth(poll, 'n1', new AbortController().signal, {
      intervalMs: 10,
      timeoutMs: 50,
    });
    await vi.advanceTimersByTimeAsync(50);
    await expect(result).resolves.toBeNull();
    expect(poll).toHaveBeenCalledTimes(5);
  });
});

test("the host opener asks the host's opener plug-in, and refuses outside the host", async () => {
  await expect(hostUrlOpener.open('https://example.com/')).rejects.toThrow(NOT_IN_HOST);
  const calls: unknown[][] = [];
  setHostBridge({
    invoke: async <T>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      return undefined as T;
    },
  });
  try {
    await hostUrlOpener.open('https://example.com/a');
    expect(calls).toEqual([['plugin:opener|open_url', { url: 'https://example.com/a' }]]);
  } finally {
    setHostBridge(null);
  }
});
