import { LoaderCircle } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type FormEvent, type MouseEvent } from 'react';

import { apiBaseUrl, trpc } from '../../api';
import {
  formatUserCode,
  hostUrlOpener,
  isOpenableSignInUrl,
  spokenUserCode,
  waitForDesktopOAuth,
  type UrlOpener,
  type WaitOptions,
} from './desktopOAuth';
import { describeLoginError } from './loginErrors';
import { checkSignInAnswer, parseUserJson, type AuthUser } from './storedSession';
import './login.css';

export type OAuthProvider = 'google' | 'facebook';

export interface LoginScreenProps {
  onLogin: (token: string, user: AuthUser, remember: boolean) => void;
  defaultRememberMe: boolean;
  /** Opens addresses in the system's browser; the desktop host's opener unless a test passes a stand-in. */
  opener?: UrlOpener;
  /** Poll timing of the browser sign-in; the defaults outside tests. */
  oauthWait?: WaitOptions;
}

export const BROWSER_OPEN_FAILED = "Couldn't open your browser. Please try again.";
export const SIGN_IN_TIMED_OUT = 'Sign-in timed out. Please try again.';
// Read by screen readers only, whatever the style sheet says.
const VISUALLY_HIDDEN: CSSProperties = {
  position: 'absolute',
  width: 1,
  height: 1,
  overflow: 'hidden',
  clipPath: 'inset(50%)',
  whiteSpace: 'nowrap',
};
const PROVIDER_NAMES: Record<OAuthProvider, string> = { google: 'Google', facebook: 'Facebook' };

function Spinner() {
  return <LoaderCircle className="login-spinner" size={16} aria-hidden="true" />;
}

function FacebookMark() {
  return (
    <svg className="login-oauth-mark" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
      <path
        fill="currentColor"
        d="M24 12a12 12 0 1 0-13.9 11.9v-8.4h-3V12h3V9.4c0-3 1.8-4.7 4.5-4.7 1.3 0 2.7.2 2.7.2v3h-1.5c-1.5 0-2 .9-2 1.9V12h3.4l-.5 3.5h-2.9v8.4A12 12 0 0 0 24 12Z"
      />
    </svg>
  );
}

export function LoginScreen({
  onLogin,
  defaultRememberMe,
  opener = hostUrlOpener,
  oauthWait,
}: LoginScreenProps) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(defaultRememberMe);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [signingIn, setSigningIn] = useState(false);
  const [pendingProvider, setPendingProvider] = useState<OAuthProvider | null>(null);
  const [userCode, setUserCode] = useState<string | null>(null);
  const attempt = useRef<AbortController | null>(null);

  const providers = trpc.auth.oauthProviders.useQuery(undefined, { retry: false });
  const login = trpc.auth.login.useMutation();
  const initDesktopOAuth = trpc.auth.initDesktopOAuth.useMutation();

  // Leaving the screen (a finished sign-in included) ends a pending browser sign-in.
  useEffect(
    () => () => {
      attempt.current?.abort();
      attempt.current = null;
    },
    [],
  );

  const openPage = (path: string) => (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    opener.open(`${apiBaseUrl}${path}`).catch(() => setError(BROWSER_OPEN_FAILED));
  };

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy || email === '' || password === '') return;
    setError(null);
    setBusy(true);
    setSigningIn(true);
    try {
      const answer = await login.mutateAsync({ email, password });
      const checked = checkSignInAnswer(answer?.token, answer?.user);
      onLogin(checked.token, checked.user, remember);
    } catch (failure) {
      setError(describeLoginError(failure));
    } finally {
      setBusy(false);
      setSigningIn(false);
    }
  }

  async function signInWith(provider: OAuthProvider) {
    setError(null);
    setBusy(true);
    setPendingProvider(provider);
    setUserCode(null);
    attempt.current?.abort();
    const controller = new AbortController();
    attempt.current = controller;
    const cancelled = () => controller.signal.aborted;
    try {
      const started = await initDesktopOAuth.mutateAsync({ provider });
      if (cancelled()) return;
      setUserCode(started.userCode);
      if (!isOpenableSignInUrl(started.oauthUrl, apiBaseUrl)) throw new Error(BROWSER_OPEN_FAILED);
      try {
        await opener.open(started.oauthUrl);
      } catch {
        throw new Error(BROWSER_OPEN_FAILED);
      }
      const result = await waitForDesktopOAuth(started.nonce, controller.signal, oauthWait);
      if (cancelled()) return;
      if (!result) throw new Error(SIGN_IN_TIMED_OUT);
      const checked = checkSignInAnswer(result.token, parseUserJson(result.userJson));
      onLogin(checked.token, checked.user, remember);
    } catch (failure) {
      if (!cancelled()) setError(describeLoginError(failure));
    } finally {
      if (attempt.current === controller) {
        attempt.current = null;
        setBusy(false);
        setPendingProvider(null);
      }
    }
  }

  function cancel() {
    attempt.current?.abort();
    attempt.current = null;
    setBusy(false);
    setPendingProvider(null);
    setUserCode(null);
  }

  const offered = providers.data;
  const showGoogle = offered?.google === true;
  const showFacebook = offered?.facebook === true;
  const serviceAddress = apiBaseUrl.replace(/^https?:\/\//, '');

  return (
    <div className="login-screen">
      <div className="login-card">
        <div className="login-mark" aria-hidden="true">
          🎵
        </div>
        <h1 className="login-title">Versari</h1>
        <p className="login-subtitle">Sign in to continue</p>

        {error !== null && (
          <div className="login-error" role="alert">
            {error}
          </div>
        )}

        {(showGoogle || showFacebook) && (
          <div className="login-oauth">
            {showGoogle && (
              <button
                type="button"
                className="login-oauth-button login-oauth-button--google"
                disabled={busy}
                onClick={() => void signInWith('google')}
              >
                {pendingProvider === 'google' ? (
                  <Spinner />
                ) : (
                  <span className="login-oauth-mark" aria-hidden="true">
                    G
                  </span>
                )}
                Continue with Google
              </button>
            )}
            {showFacebook && (
              <button
                type="button"
                className="login-oauth-button login-oauth-button--facebook"
                disabled={busy}
                onClick={() => void signInWith('facebook')}
              >
                {pendingProvider === 'facebook' ? <Spinner /> : <FacebookMark />}
                Continue with Facebook
              </button>
            )}
            <div className="login-divider">
              <span>or</span>
            </div>
          </div>
        )}

        {pendingProvider !== null && (
          <div className="login-oauth-pending" role="status">
            {userCode === null ? (
              <p className="login-oauth-starting">Starting sign-in…</p>
            ) : (
              <>
                <p className="login-oauth-instructions">
                  {`Finish signing in with ${PROVIDER_NAMES[pendingProvider]} in your browser. When it asks, enter this code:`}
                </p>
                <p className="login-oauth-code">
                  <span aria-hidden="true">{formatUserCode(userCode)}</span>
                  <span className="login-sr-only" style={VISUALLY_HIDDEN}>
                    {spokenUserCode(userCode)}
                  </span>
                </p>
                <p className="login-oauth-return">Then return to this window.</p>
              </>
            )}
            <button type="button" className="login-oauth-cancel" onClick={cancel}>
              Cancel
            </button>
          </div>
        )}

        <form className="login-form" noValidate onSubmit={(event) => void submit(event)}>
          <label className="login-field">
            <span className="login-label">Email</span>
            <input
              className="login-input"
              type="email"
              name="email"
              placeholder="you@example.com"
              autoComplete="email"
              value={email}
              disabled={busy}
              onChange={(event) => setEmail(event.target.value)}
            />
          </label>
          <label className="login-field">
            <span className="login-label">Password</span>
            <input
              className="login-input"
              type="password"
              name="password"
              placeholder="••••••••"
              autoComplete="current-password"
              value={password}
              disabled={busy}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          <a className="login-forgot" href={`${apiBaseUrl}/auth/forgot`} onClick={openPage('/auth/forgot')}>
            Forgot your password?
          </a>
          <label className="login-remember">
            <input
              type="checkbox"
              checked={remember}
              disabled={busy}
              onChange={(event) => setRemember(event.target.checked)}
            />
            <span>Remember me</span>
            <span className="login-remember-hint">(uncheck to sign out when the app closes)</span>
          </label>
          <button type="submit" className="login-submit" disabled={busy || email === '' || password === ''}>
            {signingIn ? (
              <>
                <Spinner /> Signing in…
              </>
            ) : (
              'Sign in'
            )}
          </button>
        </form>

        <p className="login-footer">
          Don&apos;t have an account?{' '}
          <a
            className="login-register"
            href={`${apiBaseUrl}/auth/register`}
            onClick={openPage('/auth/register')}
          >
            {`Register at ${serviceAddress}`}
          </a>
        </p>
      </div>
    </div>
  );
}
