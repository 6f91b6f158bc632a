import { getHostBridge, trpcClient } from '../../api';

/** A six-digit code reads as "123 456"; any other code stays as it is. */
export function formatUserCode(code: string): string {
  return /^\d{6}$/.test(code) ? `${code.slice(0, 3)} ${code.slice(3)}` : code;
}

/** The same code for screen readers: its characters separated by blanks. */
export function spokenUserCode(code: string): string {
  return [...code].join(' ');
}

/** Opens an address in the system's web browser, never inside the application window. */
export interface UrlOpener {
  open(url: string): Promise<void>;
}

/** The desktop host's opener; outside the host it refuses, which the sign-in screen reports. */
export const hostUrlOpener: UrlOpener = {
  open: async (url) => {
    await getHostBridge().invoke('plugin:opener|open_url', { url });
  },
};

/**
 * Whether a sign-in address from the service may be opened: https anywhere, or the service's own origin
 * (a loopback stand-in during tests). Anything else could hand the system browser a local file or a
 * custom scheme.
 */
export function isOpenableSignInUrl(url: string, serviceOrigin: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === 'https:') return true;
  try {
    return parsed.origin === new URL(serviceOrigin).origin;
  } catch {
    return false;
  }
}

export interface DesktopOAuthAnswer {
  ready: boolean;
  token?: string | null;
  userJson?: string | null;
}

export interface WaitOptions {
  /** Pause before each poll; 2,000 ms. */
  intervalMs?: number;
  /** Overall limit; 180,000 ms. */
  timeoutMs?: number;
}

export const POLL_INTERVAL_MS = 2_000;
export const POLL_TIMEOUT_MS = 180_000;

function pause(ms: number, signal: AbortSignal): Promise<boolean> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve(false);
    const done = () => {
      clearTimeout(timer);
      resolve(false);
    };
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', done);
      resolve(true);
    }, ms);
    signal.addEventListener('abort', done, { once: true });
  });
}

/**
 * Polls until the browser sign-in of `nonce` is approved: {token, userJson}, or null on timeout or abort.
 * A failing poll never ends the wait early.
 */
export async function pollForDesktopOAuth(
  poll: (nonce: string) => Promise<DesktopOAuthAnswer>,
  nonce: string,
  signal: AbortSignal,
  { intervalMs = POLL_INTERVAL_MS, timeoutMs = POLL_TIMEOUT_MS }: WaitOptions = {},
): Promise<{ token: string; userJson: string } | null> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!(await pause(intervalMs, signal))) return null;
    try {
      const answer = await poll(nonce);
      if (signal.aborted) return null;
      if (answer.ready && answer.token && answer.userJson)
        return { token: answer.token, userJson: answer.userJson };
    } catch {
      // The service may be briefly unreachable; the next poll tries again.
    }
  }
  return null;
}

/** The browser sign-in's wait, polling the service directly (not through the query cache). */
export function waitForDesktopOAuth(
  nonce: string,
  signal: AbortSignal,
  options?: WaitOptions,
): Promise<{ token: string; userJson: string } | null> {
  return pollForDesktopOAuth(
    (n) => trpcClient.auth.pollDesktopOAuth.query({ nonce: n }),
    nonce,
    signal,
    options,
  );
}
