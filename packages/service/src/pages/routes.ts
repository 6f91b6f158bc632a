import { TRPCError } from '@trpc/server';

import type { IncomingMessage, ServerResponse } from 'node:http';

import { TOO_MANY_REGISTRATIONS } from '../auth/accounts.js';
import { MIN_PASSWORD_LENGTH } from '../auth/password.js';
import { BodyTooLarge, closeAfterAnswer, readBody } from '../body.js';
import type { Wiring } from '../wiring.js';
import { doneBox, errorBox, escapeHtml, page, sendHtml } from './layout.js';

const FORM_LIMIT = 64 * 1024;
const PROVIDER_NAMES: Record<string, string> = { google: 'Google', facebook: 'Facebook' };

async function readForm(req: IncomingMessage): Promise<URLSearchParams> {
  return new URLSearchParams(await readBody(req, FORM_LIMIT));
}

/** 429 for a limit reached (the password hashing's), else 400: the form's input was refused. */
const statusOf = (error: unknown): number =>
  error instanceof TRPCError && error.code === 'TOO_MANY_REQUESTS' ? 429 : 400;

function registerForm(email = '', message = ''): string {
  return page(
    'Create your Versari account',
    `${message}
<form method="post" action="/auth/register">
<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="email" required value="${escapeHtml(email)}">
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="new-password" minlength="${MIN_PASSWORD_LENGTH}" required>
<label for="confirm">Repeat the password</label><input id="confirm" name="confirm" type="password" autocomplete="new-password" required>
<button type="submit">Create account</button>
</form>
<p>Passwords need at least ${MIN_PASSWORD_LENGTH} characters.</p>`,
  );
}

async function register(req: IncomingMessage, res: ServerResponse, wiring: Wiring): Promise<void> {
  if (req.method === 'GET') return sendHtml(res, 200, registerForm());
  const form = await readForm(req);
  const email = form.get('email') ?? '';
  const password = form.get('password') ?? '';
  if (password !== (form.get('confirm') ?? '')) {
    return sendHtml(res, 400, registerForm(email, errorBox('The two passwords are not the same.')));
  }
  if (!wiring.accounts.takeRegistration(req.socket.remoteAddress ?? '')) {
    return sendHtml(res, 429, registerForm(email, errorBox(TOO_MANY_REGISTRATIONS)));
  }
  try {
    const user = await wiring.accounts.createUser(email, password, false, req.socket.remoteAddress ?? '');
    wiring.accounts.sendVerification(user.id);
    sendHtml(
      res,
      200,
      page(
        'Account created',
        doneBox(`Your account ${user.email} is ready. Return to Versari and sign in.`) +
          '<p>We sent you a link to verify your email address.</p>',
      ),
    );
  } catch (error) {
    sendHtml(res, statusOf(error), registerForm(email, errorBox((error as Error).message)));
  }
}

function resetForm(token: string, message = ''): string {
  return page(
    'Choose a new password',
    `${message}
<form method="post" action="/auth/forgot">
<input type="hidden" name="token" value="${escapeHtml(token)}">
<label for="password">New password</label><input id="password" name="password" type="password" autocomplete="new-password" minlength="${MIN_PASSWORD_LENGTH}" required>
<button type="submit">Save password</button>
</form>`,
  );
}

const forgotForm = (message = ''): string =>
  page(
    'Forgot your password?',
    `${message}
<p>Enter the email address of your account and we will send you a link to choose a new password.</p>
<form method="post" action="/auth/forgot">
<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="email" required>
<button type="submit">Send link</button>
</form>`,
  );

async function forgot(req: IncomingMessage, res: ServerResponse, wiring: Wiring, url: URL): Promise<void> {
  if (req.method === 'GET') {
    const token = url.searchParams.get('token');
    if (token === null) return sendHtml(res, 200, forgotForm());
    if (!wiring.accounts.isResetTokenValid(token)) {
      return sendHtml(
        res,
        400,
        forgotForm(errorBox('This link has expired or was used already. Ask for a new one.')),
      );
    }
    return sendHtml(res, 200, resetForm(token));
  }
  const form = await readForm(req);
  const token = form.get('token');
  if (token !== null) {
    try {
      const ok = await wiring.accounts.resetPassword(
        token,
        form.get('password') ?? '',
        req.socket.remoteAddress ?? '',
      );
      if (!ok)
        return sendHtml(
          res,
          400,
          forgotForm(errorBox('This link has expired or was used already. Ask for a new one.')),
        );
      return sendHtml(
        res,
        200,
        page('Password changed', doneBox('Your new password is saved. Return to Versari and sign in.')),
      );
    } catch (error) {
      return sendHtml(res, statusOf(error), resetForm(token, errorBox((error as Error).message)));
    }
  }
  wiring.accounts.requestPasswordReset(form.get('email') ?? '');
  sendHtml(
    res,
    200,
    page(
      'Check your inbox',
      doneBox('If an account uses that address, a link to choose a new password is on its way.'),
    ),
  );
}

function verify(res: ServerResponse, wiring: Wiring, url: URL): void {
  const ok = wiring.accounts.verifyEmail(url.searchParams.get('token') ?? '');
  if (ok) sendHtml(res, 200, page('Email verified', doneBox('Thank you, your email address is verified.')));
  else sendHtml(res, 400, page('Link not valid', errorBox('This link has expired or was used already.')));
}

function desktopForm(provider: string, attempt: string | null, message = '', email = ''): string {
  const name = PROVIDER_NAMES[provider] ?? 'your account';
  return page(
    `Sign in to Versari with ${name}`,
    `${message}
<p>Enter the code that Versari shows, then sign in.</p>
<form method="post" action="/auth/desktop?provider=${encodeURIComponent(provider)}${attempt === null ? '' : `&amp;attempt=${encodeURIComponent(attempt)}`}">
<label for="code">Code from Versari</label><input id="code" name="code" inputmode="numeric" autocomplete="one-time-code" required>
<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="email" required value="${escapeHtml(email)}">
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password" required>
<button type="submit">Sign in</button>
</form>
<p>No account yet? <a href="/auth/register">Create one</a>.</p>`,
  );
}

const LOCKED = 'Too many wrong codes. Please wait a minute and try again.';

async function desktop(req: IncomingMessage, res: ServerResponse, wiring: Wiring, url: URL): Promise<void> {
  const provider = url.searchParams.get('provider') ?? '';
  if (!(provider in PROVIDER_NAMES)) {
    return sendHtml(
      res,
      400,
      page('Sign-in not possible', errorBox('This sign-in link is not complete. Start again from Versari.')),
    );
  }
  const store = wiring.desktopSignIn;
  const attempt = url.searchParams.get('attempt');
  const address = req.socket.remoteAddress ?? '';
  if (req.method === 'GET')
    return sendHtml(
      res,
      200,
      desktopForm(provider, attempt, store.isLocked(address) ? errorBox(LOCKED) : ''),
    );
  const form = await readForm(req);
  const code = (form.get('code') ?? '').replace(/\s+/g, '');
  const email = form.get('email') ?? '';
  if (store.isLocked(address))
    return sendHtml(res, 429, desktopForm(provider, attempt, errorBox(LOCKED), email));
  if (!store.isPending(code, attempt)) {
    store.recordWrongCode(address, attempt);
    return sendHtml(
      res,
      400,
      desktopForm(
        provider,
        attempt,
        errorBox('That code is not valid or has expired. Check the code in Versari.'),
        email,
      ),
    );
  }
  let user;
  try {
    user = await wiring.accounts.checkCredentials(email, form.get('password') ?? '', address);
  } catch (error) {
    return sendHtml(res, 429, desktopForm(provider, attempt, errorBox((error as Error).message), email));
  }
  if (!user)
    return sendHtml(
      res,
      400,
      desktopForm(provider, attempt, errorBox('Incorrect email or password.'), email),
    );
  const outcome = store.approve(code, user.id, address, attempt);
  if (outcome === 'approved') {
    return sendHtml(res, 200, page('Signed in', doneBox("You're signed in. Return to Versari.")));
  }
  sendHtml(
    res,
    400,
    desktopForm(
      provider,
      attempt,
      errorBox(outcome === 'locked' ? LOCKED : 'That code has expired. Start again from Versari.'),
      email,
    ),
  );
}

/** The service's own web pages. Answers false when the path is not one of them. */
export async function servePage(
  req: IncomingMessage,
  res: ServerResponse,
  wiring: Wiring,
  url: URL,
): Promise<boolean> {
  const method = req.method ?? 'GET';
  const routes: Record<string, () => Promise<void> | void> = {
    '/auth/register': () => register(req, res, wiring),
    '/auth/forgot': () => forgot(req, res, wiring, url),
    '/auth/verify': () => verify(res, wiring, url),
    '/auth/desktop': () => desktop(req, res, wiring, url),
  };
  const route = routes[url.pathname];
  if (!route) return false;
  const allowed = url.pathname === '/auth/verify' ? ['GET'] : ['GET', 'POST'];
  if (!allowed.includes(method)) {
    res.writeHead(405, { allow: allowed.join(', '), 'cache-control': 'no-store' });
    res.end();
    return true;
  }
  try {
    await route();
  } catch (error) {
    if (error instanceof BodyTooLarge) {
      closeAfterAnswer(req, res);
      sendHtml(res, 413, page('Too much data', errorBox(error.message)));
      return true;
    }
    throw error;
  }
  return true;
}
