// The signed-in session: storage with remember-me, the page's auth store, the sign-in screen with its browser
// sign-in, error texts and the idle sign-out.
export {
  readStoredSession,
  storeSession,
  clearStoredSession,
  readRememberMe,
  writeRememberMe,
  checkSignInAnswer,
  parseUserJson,
  SESSION_LIFETIME_MS,
  INCOMPLETE_SIGN_IN_ANSWER,
} from './storedSession';
export type { AuthSession, AuthUser } from './storedSession';
export { useAuth, login, logout } from './useAuth';
export type { Auth } from './useAuth';
export { LoginScreen, BROWSER_OPEN_FAILED, SIGN_IN_TIMED_OUT } from './LoginScreen';
export type { LoginScreenProps, OAuthProvider } from './LoginScreen';
export {
  formatUserCode,
  spokenUserCode,
  isOpenableSignInUrl,
  hostUrlOpener,
  waitForDesktopOAuth,
  pollForDesktopOAuth,
  POLL_INTERVAL_MS,
  POLL_TIMEOUT_MS,
} from './desktopOAuth';
export type { UrlOpener, WaitOptions, DesktopOAuthAnswer } from './desktopOAuth';
export { describeLoginError, UNREACHABLE_TEXT, UNEXPECTED_TEXT } from './loginErrors';
export { useIdleSignout, IDLE_CHECK_MS } from './useIdleSignout';
