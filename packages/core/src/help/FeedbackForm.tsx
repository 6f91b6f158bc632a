// The help centre's feedback form: sends a message with diagnostics to the service, and offers the same message
// as an e-mail when sending fails.

import { useId, useState, type FormEvent, type MouseEvent } from 'react';

import { APP_VERSION, getHostBridge, inDesktopHost, trpc } from '../api';
import {
  buildFeedbackMailto,
  FEEDBACK_CATEGORIES,
  fitDiagnostics,
  MAX_FEEDBACK_MESSAGE,
  type FeedbackCategory,
  type FeedbackDiagnostics,
} from './feedback';

import './feedback.css';

export interface FeedbackFormProps {
  /** The help article being read when feedback was chosen. */
  articleId?: string;
}

type Status = 'idle' | 'sending' | 'done' | 'error';

function collectDiagnostics(articleId: string | undefined): FeedbackDiagnostics {
  return fitDiagnostics({
    platform: 'desktop',
    appVersion: APP_VERSION,
    ...(articleId ? { articleId } : {}),
    route: globalThis.location?.pathname ?? '',
    locale: globalThis.navigator?.language ?? '',
  });
}

/**
 * In the desktop host the mail program is started by the opener; the window itself never leaves the page, which
 * would lose what is typed. Where the opener fails, the window is asked to go to the link, and the host hands
 * that to the opener as well.
 */
function openMailLink(event: MouseEvent<HTMLAnchorElement>, url: string): void {
  if (!inDesktopHost()) return;
  event.preventDefault();
  getHostBridge()
    .invoke('plugin:opener|open_url', { url })
    .catch(() => {
      window.location.href = url;
    });
}

export function FeedbackForm({ articleId }: FeedbackFormProps) {
  const [category, setCategory] = useState<FeedbackCategory>('bug');
  const [message, setMessage] = useState('');
  const [email, setEmail] = useState('');
  const [status, setStatus] = useState<Status>('idle');
  const submit = trpc.feedback.submit.useMutation();
  const ids = { category: useId(), message: useId(), email: useId() };

  const trimmed = message.trim();
  const canSend = trimmed.length >= 1 && trimmed.length <= MAX_FEEDBACK_MESSAGE && status !== 'sending';

  const send = (event: FormEvent) => {
    event.preventDefault();
    if (!canSend) return;
    setStatus('sending');
    const reply = email.trim();
    submit.mutate(
      {
        category,
        message: trimmed,
        ...(reply !== '' ? { email: reply } : {}),
        diagnostics: collectDiagnostics(articleId),
      },
      { onSuccess: () => setStatus('done'), onError: () => setStatus('error') },
    );
  };

  const reset = () => {
    setCategory('bug');
    setMessage('');
    setEmail('');
    setStatus('idle');
  };

  if (status === 'done') {
    return (
      <div className="feedback feedback--done" role="status">
        <p className="feedback-thanks">Thanks for the feedback!</p>
        <p className="feedback-thanks-note">We read every submission.</p>
        <button type="button" className="feedback-again" onClick={reset}>
          Send another
        </button>
      </div>
    );
  }

  const mailto =
    status === 'error'
      ? buildFeedbackMailto(
          category,
          trimmed === '' ? '(no message)' : message,
          collectDiagnostics(articleId),
        )
      : '';

  return (
    <form className="feedback" onSubmit={send} noValidate>
      <h3 className="feedback-title">Send feedback</h3>
      <label className="feedback-label" htmlFor={ids.category}>
        What's this about?
      </label>
      <select
        id={ids.category}
        className="feedback-category"
        value={category}
        onChange={(e) => setCategory(e.target.value as FeedbackCategory)}
      >
        {FEEDBACK_CATEGORIES.map((c) => (
          <option key={c.id} value={c.id}>
            {c.label}
          </option>
        ))}
      </select>
      <label className="feedback-label" htmlFor={ids.message}>
        Message
      </label>
      <textarea
        id={ids.message}
        className="feedback-message"
        rows={6}
        maxLength={MAX_FEEDBACK_MESSAGE}
        placeholder="Tell us what's on your mind…"
        value={message}
        onChange={(e) => setMessage(e.target.value)}
      />
      <label className="feedback-label" htmlFor={ids.email}>
        Email (optional)
      </label>
      <input
        id={ids.email}
        className="feedback-email"
        type="email"
        placeholder="So we can follow up"
        value={email}
        onChange={(e) => setEmail(e.target.value)}
      />
      {status === 'error' && (
        <p className="feedback-error" role="alert">
          Couldn't send that.{' '}
          <a className="feedback-mail-link" href={mailto} onClick={(e) => openMailLink(e, mailto)}>
            Send it by email instead.
          </a>
        </p>
      )}
      <button type="submit" className="feedback-send" disabled={!canSend}>
        {status === 'sending' ? 'Sending…' : 'Send feedback'}
      </button>
    </form>
  );
}
