// The return page's side of the pop-up flow: the provider's answer, handed to the page that opened the pop-up.
import { OAUTH_CHANNEL_NAME, OAUTH_MESSAGE_TYPE, type OAuthCodeMessage } from './oauthPopup';

export function callbackMessage(search: string): OAuthCodeMessage {
  const query = new URLSearchParams(search);
  return {
    type: OAUTH_MESSAGE_TYPE,
    code: query.get('code'),
    error: query.get('error'),
    state: query.get('state'),
  };
}

export type CallbackOutcome = 'error' | 'code' | 'nothing';

export const callbackOutcome = (message: OAuthCodeMessage): CallbackOutcome =>
  message.error ? 'error' : message.code ? 'code' : 'nothing';

/** To the opener (only at the page's own origin) and on the broadcast channel; failures are ignored. */
export function deliverCallbackMessage(message: OAuthCodeMessage, win: Window = window): void {
  try {
    const opener = win.opener as Window | null;
    if (opener && !opener.closed) opener.postMessage(message, win.location.origin);
  } catch {
    // The opener is gone or of another origin: the channel still carries the answer.
  }
  try {
    const channel = new BroadcastChannel(OAUTH_CHANNEL_NAME);
    channel.postMessage(message);
    channel.close();
  } catch {
    // No channel in this browser.
  }
}
