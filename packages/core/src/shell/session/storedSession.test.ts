// @vitest-environment happy-dom
import { beforeEach, describe, expect, test } from 'vitest';

import { getAuthToken, setAuthToken } from '../../api';
import {
  checkSignInAnswer,
  clearStoredSession,
  INCOMPLETE_SIGN_IN_ANSWER,
  parseUserJson,
  readRememberMe,
  readStoredSession,
  storeSession,
  writeRememberMe,
  type AuthSession,
} from './storedSession';

const NOW = 1_780_000_000_000;
const session = (patch: Partial<AuthSession> = {}, user = 'u1'): AuthSession => ({
  token: 'tok-' + user,
  user: { id: user, email: `${user}@example.com` },
  expiresAt: NOW + 1000,
  ...patch,
});
const text = (value: unknown) => (typeof value === 'string' ? value : JSON.stringify(value));

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('readStoredSession', () => {
  const cases: {
    name: string;
    local?: unknown;
    sessionStore?: unknown;
    expected: string | null;
    localAfter?: 'kept' | 'gone';
  }[] = [
    { name: 'nothing stored', expected: null },
    {
      name: 'expiresAt equal to now is kept',
      local: session({ expiresAt: NOW }),
      expected: 'u1',
      localAfter: 'kept',
    },
    {
      name: 'expiresAt 1 ms past is removed',
      local: session({ expiresAt: NOW - 1 }),
      expected: null,
      localAfter: 'gone',
    },
    {
      name: 'session storage wins over local',
      local: session({}, 'u1'),
      sessionStore: session({}, 'u2'),
      expected: 'u2',
    },
    { name: 'not JSON: ignored and left in place', local: '{', expected: null, localAfter: 'kept' },
    {
      name: 'without user.id',
      local: { token: 't', user: {}, expiresAt: NOW + 1 },
      expected: null,
      localAfter: 'kept',
    },
    {
      name: 'with an empty user.id',
      local: { token: 't', user: { id: '' }, expiresAt: NOW + 1 },
      expected: null,
    },
    {
      name: 'with an empty token',
      local: { token: '', user: { id: 'u1' }, expiresAt: NOW + 1 },
      expected: null,
    },
    {
      name: 'expiresAt as text',
      local: { ...session(), expiresAt: String(NOW + 1) },
      expected: null,
      localAfter: 'kept',
    },
    { name: 'a JSON list', local: '[]', expected: null },
    { name: 'JSON null', local: 'null', expected: null },
  ];
  test.each(cases)('$name', ({ local, sessionStore, expected, localAfter }) => {
    if (local !== undefined) localStorage.setItem('vr_auth', text(local));
    if (sessionStore !== undefined) sessionStorage.setItem('vr_auth', text(sessionStore));
    expect(readStoredSession(NOW)?.user.id ?? null).toBe(expected);
    if (localAfter) expect(localStorage.getItem('vr_auth') !== null).toBe(localAfter === 'kept');
  });

  test('an expired session is removed from both stores', () => {
    localStorage.setItem('vr_auth', text(session()));
    sessionStorage.setItem('vr_auth', text(session({ expiresAt: NOW - 1 })));
    expect(readStoredSession(NOW)).toBeNull();
    expect([localStorage.getItem('vr_auth'), sessionStorage.getItem('vr_auth')]).toEqual([null, null]);
  });

  test('the user keeps the fields the service sent', () => {
    localStorage.setItem('vr_auth', text(session()));
    expect(readStoredSession(NOW)).toEqual(session());
  });
});

describe('storeSession', () => {
  test.each([
    { remember: true, inLocal: true },
    { remember: false, inLocal: false },
  ])('remember $remember keeps exactly one copy', ({ remember, inLocal }) => {
    storeSession(session({}, 'old'), !remember);
    storeSession(session(), remember);
    const local = localStorage.getItem('vr_auth');
    const sess = sessionStorage.getItem('vr_auth');
    expect(inLocal ? [local !== null, sess] : [sess !== null, local]).toEqual([true, null]);
    expect(readStoredSession(NOW)?.user.id).toBe('u1');
  });

  test('clearStoredSession removes both copies and the bearer token', () => {
    localStorage.setItem('vr_auth', 'x');
    sessionStorage.setItem('vr_auth', 'y');
    setAuthToken('tok');
    clearStoredSession();
    expect([localStorage.getItem('vr_auth'), sessionStorage.getItem('vr_auth'), getAuthToken()]).toEqual([
      null,
      null,
      '',
    ]);
  });
});

test.each([
  { stored: null, expected: true },
  { stored: 'true', expected: true },
  { stored: 'false', expected: false },
  { stored: 'yes', expected: false },
])('remember-me stored as $stored reads $expected', ({ stored, expected }) => {
  if (stored !== null) localStorage.setItem('vr_remember_me', stored);
  expect(readRememberMe()).toBe(expected);
  writeRememberMe(!expected);
  expect(localStorage.getItem('vr_remember_me')).toBe(String(!expected));
});

test('storage that refuses access reads as no session and remember-me on', () => {
  const original = Object.getOwnPropertyDescriptor(globalThis, 'localStorage')!;
  const originalSession = Object.getOwnPropertyDescriptor(globalThis, 'sessionStorage')!;
  const refuse = {
    configurable: true,
    get() {
      throw new DOMException('denied', 'SecurityError');
    },
  };
  Object.defineProperty(globalThis, 'localStorage', refuse);
  Object.defineProperty(globalThis, 'sessionStorage', refuse);
  try {
    expect(readStoredSession(NOW)).toBeNull();
    expect(readRememberMe()).toBe(true);
    expect(() => {
      storeSession(session(), true);
      writeRememberMe(false);
      clearStoredSession();
    }).not.toThrow();
  } finally {
    Object.defineProperty(globalThis, 'localStorage', original);
    Object.defineProperty(globalThis, 'sessionStorage', originalSession);
  }
});

describe('the sign-in answer', () => {
  test.each([
    { name: 'no token', token: '', user: { id: 'u1' } },
    { name: 'token not a text', token: 5, user: { id: 'u1' } },
    { name: 'no user', token: 't', user: undefined },
    { name: 'user without id', token: 't', user: { email: 'a@b.c' } },
    { name: 'numeric id', token: 't', user: { id: 7 } },
  ])('$name: the incomplete-answer error', ({ token, user }) => {
    expect(() => checkSignInAnswer(token, user)).toThrow(INCOMPLETE_SIGN_IN_ANSWER);
  });

  test('a complete answer passes with every user field', () => {
    expect(checkSignInAnswer('t', { id: 'u1', name: 'Ann' })).toEqual({
      token: 't',
      user: { id: 'u1', name: 'Ann' },
    });
  });

  test('userJson that is not JSON gives the incomplete-answer error', () => {
    expect(() => parseUserJson('{')).toThrow(INCOMPLETE_SIGN_IN_ANSWER);
  });
});
