import { useSyncExternalStore } from 'react';

import { setAuthToken } from '../../api';
import {
  checkSignInAnswer,
  clearStoredSession,
  readRememberMe,
  readStoredSession,
  SESSION_LIFETIME_MS,
  storeSession,
  writeRememberMe,
  type AuthSession,
  type AuthUser,
} from './storedSession';

interface AuthState {
  session: AuthSession | null;
  rememberMe: boolean;
}

// Read once, when the page's script loads; expiry is not watched while the page runs.
let state: AuthState = { session: readStoredSession(), rememberMe: readRememberMe() };
if (state.session) setAuthToken(state.session.token);

const listeners = new Set<() => void>();
function update(next: AuthState): void {
  state = next;
  for (const listener of listeners) listener();
}
function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Begins a session; the answer is checked first so that no session scopes data to a missing id. */
export function login(token: string, user: AuthUser, remember: boolean): void {
  const answer = checkSignInAnswer(token, user);
  const session: AuthSession = { ...answer, expiresAt: Date.now() + SESSION_LIFETIME_MS };
  storeSession(session, remember);
  writeRememberMe(remember);
  setAuthToken(session.token);
  update({ session, rememberMe: remember });
}

/** Ends the session; the remember-me choice stays. */
export function logout(): void {
  clearStoredSession();
  update({ ...state, session: null });
}

export interface Auth {
  session: AuthSession | null;
  user: AuthUser | null;
  rememberMe: boolean;
  login: typeof login;
  logout: typeof logout;
}

export function useAuth(): Auth {
  const current = useSyncExternalStore(subscribe, () => state);
  return {
    session: current.session,
    user: current.session?.user ?? null,
    rememberMe: current.rememberMe,
    login,
    logout,
  };
}
