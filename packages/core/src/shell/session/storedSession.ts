import { z } from 'zod';

import { AUTH_SESSION_KEY as AUTH_KEY, REMEMBER_ME_KEY } from '../../storage';
import { setAuthToken } from '../../api';

export interface AuthUser {
  id: string;
  [field: string]: unknown;
}

export interface AuthSession {
  token: string;
  user: AuthUser;
  /** Milliseconds since 1970-01-01 UTC. */
  expiresAt: number;
}

export const SESSION_LIFETIME_MS = 720 * 60 * 60 * 1000;
export const INCOMPLETE_SIGN_IN_ANSWER = "The server's sign-in answer was incomplete. Please try again.";

const nonEmpty = z.string().min(1);
const userSchema = z.object({ id: nonEmpty }).passthrough();
const sessionSchema = z.object({ token: nonEmpty, user: userSchema, expiresAt: z.number() });

type StoreName = 'localStorage' | 'sessionStorage';

// Storage may be missing or refuse access; a failed read counts as absent, a failed write is dropped.
function storage(name: StoreName): Storage | null {
  try {
    return globalThis[name] ?? null;
  } catch {
    return null;
  }
}
function read(name: StoreName, key: string): string | null {
  try {
    return storage(name)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
function write(name: StoreName, key: string, text: string): void {
  try {
    storage(name)?.setItem(key, text);
  } catch {
    // dropped
  }
}
function remove(name: StoreName, key: string): void {
  try {
    storage(name)?.removeItem(key);
  } catch {
    // dropped
  }
}

/** The stored session, session storage first; expired records are removed, malformed ones left alone. */
export function readStoredSession(now: number = Date.now()): AuthSession | null {
  const text = read('sessionStorage', AUTH_KEY) ?? read('localStorage', AUTH_KEY);
  if (text === null) return null;
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return null;
  }
  const parsed = sessionSchema.safeParse(raw);
  if (!parsed.success) return null;
  if (now > parsed.data.expiresAt) {
    remove('sessionStorage', AUTH_KEY);
    remove('localStorage', AUTH_KEY);
    return null;
  }
  return parsed.data as AuthSession;
}

/** Keeps the session in exactly one store: local when remembered, else session storage. */
export function storeSession(session: AuthSession, remember: boolean): void {
  const text = JSON.stringify(session);
  if (remember) {
    write('localStorage', AUTH_KEY, text);
    remove('sessionStorage', AUTH_KEY);
  } else {
    write('sessionStorage', AUTH_KEY, text);
    remove('localStorage', AUTH_KEY);
  }
}

export function clearStoredSession(): void {
  remove('sessionStorage', AUTH_KEY);
  remove('localStorage', AUTH_KEY);
  setAuthToken('');
}

export function readRememberMe(): boolean {
  const text = read('localStorage', REMEMBER_ME_KEY);
  return text === null ? true : text === 'true';
}

export function writeRememberMe(remember: boolean): void {
  write('localStorage', REMEMBER_ME_KEY, remember ? 'true' : 'false');
}

/**
 * Checks what the service answered to a sign-in before it becomes a session: a session without a
 * token or a user id would scope every local name to nothing.
 */
export function checkSignInAnswer(token: unknown, user: unknown): { token: string; user: AuthUser } {
  const parsed = sessionSchema.pick({ token: true, user: true }).safeParse({ token, user });
  if (!parsed.success) throw new Error(INCOMPLETE_SIGN_IN_ANSWER);
  return parsed.data as { token: string; user: AuthUser };
}

/** The user of the browser sign-in's answer, given as JSON text. */
export function parseUserJson(userJson: string): unknown {
  try {
    return JSON.parse(userJson);
  } catch {
    throw new Error(INCOMPLETE_SIGN_IN_ANSWER);
  }
}
