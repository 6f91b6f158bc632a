// The provider's consent page in a pop-up; the return page hands the code back by a window message (or, where
// the opener is gone, on a broadcast channel). At most one answer is taken.

export const OAUTH_WINDOW_NAME = 'versari_oauth';
export const OAUTH_CHANNEL_NAME = 'versari_oauth';
export const OAUTH_MESSAGE_TYPE = 'VERSARI_OAUTH_CODE';
export const OAUTH_POPUP_FEATURES = 'width=540,height=660,popup,toolbar=no,menubar=no,scrollbars=yes';
export const OAUTH_TIMEOUT_MS = 600_000;
export const OAUTH_CLOSED_POLL_MS = 800;

export const POPUP_BLOCKED =
  'Could not open the authorization window. Please allow pop-ups for this application and try again.';
export const STATE_MISMATCH = 'OAuth state mismatch. The authorization response may have been tampered with.';
export const NO_CODE = 'No authorization code received from provider.';
export const TIMED_OUT = 'Authorization timed out after 10 minutes.';
export const WINDOW_CLOSED = 'Authorization window was closed before completing.';

export interface OAuthCodeMessage {
  type: typeof OAUTH_MESSAGE_TYPE;
  code: string | null;
  error: string | null;
  state: string | null;
}

interface PopupWindow {
  readonly closed: boolean;
  close(): void;
}

interface MessageChannelLike {
  onmessage: ((event: MessageEvent) => void) | null;
  close(): void;
}

export interface OAuthPopupEnv {
  open(url: string, name: string, features: string): PopupWindow | null;
  /** Where the return page's window messages arrive. */
  messages: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
  origin: string;
  channel?: (name: string) => MessageChannelLike;
}

function browserEnv(): OAuthPopupEnv {
  return {
    open: (url, name, features) => window.open(url, name, features),
    messages: window,
    origin: window.location.origin,
    ...(typeof BroadcastChannel === 'function'
      ? { channel: (name: string) => new BroadcastChannel(name) }
      : {}),
  };
}

function isCodeMessage(data: unknown): data is OAuthCodeMessage {
  return (
    typeof data === 'object' && data !== null && (data as { type?: unknown }).type === OAUTH_MESSAGE_TYPE
  );
}

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);

export function runOAuthPopup(
  url: string,
  state: string,
  env: OAuthPopupEnv = browserEnv(),
): Promise<string> {
  const popup = env.open(url, OAUTH_WINDOW_NAME, OAUTH_POPUP_FEATURES);
  if (!popup) return Promise.reject(new Error(POPUP_BLOCKED));
  return new Promise<string>((resolve, reject) => {
    let settled = false;
    let channel: MessageChannelLike | null = null;
    const closePopup = () => {
      try {
        if (!popup.closed) popup.close();
      } catch {
        // A window of another origin may refuse; it is left to the user.
      }
    };
    const finish = (error: Error | null, code?: string) => {
      if (settled) return;
      settled = true;
      env.messages.removeEventListener('message', onWindowMessage);
      clearTimeout(timeout);
      clearInterval(poll);
      channel?.close();
      if (error) reject(error);
      else resolve(code as string);
    };
    const take = (data: OAuthCodeMessage) => {
      if (settled) return;
      closePopup();
      const code = text(data.code);
      const error = text(data.error);
      if (text(data.state) !== state) finish(new Error(STATE_MISMATCH));
      else if (error) finish(new Error(`Provider error: ${error}`));
      else if (code) finish(null, code);
      else finish(new Error(NO_CODE));
    };
    function onWindowMessage(event: Event) {
      const message = event as MessageEvent;
      if (message.origin !== env.origin || !isCodeMessage(message.data)) return;
      take(message.data);
    }
    env.messages.addEventListener('message', onWindowMessage);
    try {
      channel = env.channel?.(OAUTH_CHANNEL_NAME) ?? null;
      if (channel) {
        channel.onmessage = (event) => {
          if (isCodeMessage(event.data)) take(event.data);
        };
      }
    } catch {
      channel = null;
    }
    const timeout = setTimeout(() => {
      closePopup();
      finish(new Error(TIMED_OUT));
    }, OAUTH_TIMEOUT_MS);
    const poll = setInterval(() => {
      if (popup.closed) finish(new Error(WINDOW_CLOSED));
    }, OAUTH_CLOSED_POLL_MS);
  });
}
