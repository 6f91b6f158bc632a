// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { render, type Rendered } from '../toasts/renderForTest';

let view: Rendered | null = null;
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  view?.unmount();
  view = null;
});

/** Loads the module fresh, as a page start does, and mounts a probe of the hook. */
async function start() {
  const auth = await import('./useAuth');
  const api = await import('../../api');
  const seen: ReturnType<typeof auth.useAuth>[] = [];
  function Probe() {
    seen.push(auth.useAuth());
    return null;
  }
  view = render(<Probe />);
  return { auth, token: api.getAuthToken, latest: () => seen.at(-1)! };
}

test('a stored session is the initial one and sets the bearer token', async () => {
  localStorage.setItem(
    'vr_auth',
    JSON.stringify({ token: 't1', user: { id: 'u1' }, expiresAt: Date.now() + 60_000 }),
  );
  const { token, latest } = await start();
  expect(latest().user).toEqual({ id: 'u1' });
  expect(latest().rememberMe).toBe(true);
  expect(token()).toBe('t1');
});

test('login stores the session where remember-me says, for 720 hours, and logout keeps the choice', async () => {
  const { auth, token, latest } = await start();
  expect(latest().session).toBeNull();
  const before = Date.now();
  await import('react').then(({ act }) => act(() => auth.login('t2', { id: 'u2', email: 'a@b.c' }, false)));
  expect(latest().user).toEqual({ id: 'u2', email: 'a@b.c' });
  expect(latest().session!.expiresAt - before).toBeGreaterThanOrEqual(2_592_000_000);
  expect(latest().session!.expiresAt - Date.now()).toBeLessThanOrEqual(2_592_000_000);
  expect(sessionStorage.getItem('vr_auth')).not.toBeNull();
  expect(localStorage.getItem('vr_auth')).toBeNull();
  expect(localStorage.getItem('vr_remember_me')).toBe('false');
  expect(token()).toBe('t2');

  await import('react').then(({ act }) => act(() => auth.logout()));
  expect(latest().session).toBeNull();
  expect(latest().rememberMe).toBe(false);
  expect(sessionStorage.getItem('vr_auth')).toBeNull();
  expect(token()).toBe('');
});

test('an incomplete answer never becomes a session', async () => {
  const { auth, latest } = await start();
  expect(() => auth.login('t', { id: '' }, true)).toThrow(
    "The server's sign-in answer was incomplete. Please try again.",
  );
  expect(() => auth.login('', { id: 'u1' }, true)).toThrow(
    "The server's sign-in answer was incomplete. Please try again.",
  );
  expect(latest().session).toBeNull();
  expect(localStorage.getItem('vr_auth')).toBeNull();
});
