// A real OAuth 2.0 authorisation server for one stand-in provider: a consent page and a token endpoint for
// public clients with PKCE (S256 only). Codes are single-use, live 60 s and are bound to the client, the exact
// redirect address, the challenge and the account that signed in to allow it; refresh tokens rotate. The drive a
// token opens is that account's.
import { createHash, randomBytes } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';

import { prepared, type Db } from '../db/open.js';
import { errorBox, escapeHtml, page } from '../pages/layout.js';
import type { Clock } from '../services.js';
import { readText, sendJson } from './http.js';

export const CODE_LIFETIME_MS = 60_000;

const hash = (text: string) => createHash('sha256').update(text).digest('hex');
const secret = () => randomBytes(32).toString('base64url');
const s256 = (verifier: string) => createHash('sha256').update(verifier).digest('base64url');

export interface Grant {
  provider: string;
  clientId: string;
  /** The account whose drive the token opens. */
  owner: string;
}

/**
 * Checks the e-mail and password typed on the consent page: the account, or null when they are not right. Throws an
 * Error whose text the page shows while too many attempts were made.
 */
export type ConsentSignIn = (
  email: string,
  password: string,
  clientAddress: string,
) => Promise<{ id: string } | null>;

export const CONSENT_SIGN_IN_NEEDED = 'Sign in with your Versari account to allow this.';

export interface OAuthServerSettings {
  accessLifetimeSeconds: number;
}

function sendConsentPage(res: ServerResponse, status: number, html: string): void {
  res.writeHead(status, {
    'content-type': 'text/html; charset=utf-8',
    'cache-control': 'no-store',
    // The decision redirects to the client's own return page, whatever its scheme.
    'content-security-policy': "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'",
    'x-content-type-options': 'nosniff',
    'referrer-policy': 'no-referrer',
  });
  res.end(html);
}

function redirect(res: ServerResponse, target: string, params: Record<string, string>): void {
  const url = new URL(target);
  for (const [name, value] of Object.entries(params)) url.searchParams.set(name, value);
  res.writeHead(302, { location: url.href, 'cache-control': 'no-store' });
  res.end();
}

export class OAuthServer {
  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly provider: string,
    private readonly label: string,
    private readonly settings: OAuthServerSettings,
    private readonly signIn: ConsentSignIn,
  ) {}

  static registerClient(db: Db, provider: string, clientId: string, redirectUri: string): void {
    prepared(
      db,
      'INSERT OR IGNORE INTO provider_clients (provider, client_id, redirect_uri) VALUES (?, ?, ?)',
    ).run(provider, clientId, redirectUri);
  }

  private registered(clientId: string, redirectUri: string): boolean {
    return (
      prepared(
        this.db,
        'SELECT 1 FROM provider_clients WHERE provider = ? AND client_id = ? AND redirect_uri = ?',
      ).get(this.provider, clientId, redirectUri) !== undefined
    );
  }

  private knownClient(clientId: string): boolean {
    return (
      prepared(this.db, 'SELECT 1 FROM provider_clients WHERE provider = ? AND client_id = ?').get(
        this.provider,
        clientId,
      ) !== undefined
    );
  }

  /** GET shows the consent page; POST carries the user's decision back to the client. */
  async authorize(req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
    const params = req.method === 'POST' ? new URLSearchParams(await readText(req)) : url.searchParams;
    const clientId = params.get('client_id') ?? '';
    const redirectUri = params.get('redirect_uri') ?? '';
    const state = params.get('state');
    const withState = (fields: Record<string, string>) => (state === null ? fields : { ...fields, state });
    // An unknown client or return address is never redirected to.
    if (!this.registered(clientId, redirectUri)) {
      sendConsentPage(
        res,
        400,
        page('Authorization failed', '<p class="error" role="alert">Unknown client or redirect address.</p>'),
      );
      return;
    }
    const challenge = params.get('code_challenge') ?? '';
    if (params.get('response_type') !== 'code') {
      redirect(res, redirectUri, withState({ error: 'unsupported_response_type' }));
      return;
    }
    if (params.get('code_challenge_method') !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(challenge)) {
      redirect(res, redirectUri, withState({ error: 'invalid_request' }));
      return;
    }
    const email = params.get('email') ?? '';
    const consent = (status: number, message: string) => {
      // The request's own fields go back with the form; the sign-in's are typed again.
      const hidden = [...params.entries()]
        .filter(([name]) => !['email', 'password', 'decision'].includes(name))
        .map(
          ([name, value]) => `<input type="hidden" name="${escapeHtml(name)}" value="${escapeHtml(value)}">`,
        )
        .join('');
      sendConsentPage(
        res,
        status,
        page(
          `Connect to ${this.label}`,
          `${message}<p>Versari asks to manage its backup folders in your ${escapeHtml(this.label)}.
Sign in with your Versari account: the drive is that account's.</p>
<form method="post">${hidden}
<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="email" value="${escapeHtml(email)}">
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password">
<button type="submit" name="decision" value="allow">Allow</button>
<button type="submit" name="decision" value="deny">Deny</button></form>`,
        ),
      );
    };
    if (req.method !== 'POST') return consent(200, '');
    if (params.get('decision') !== 'allow') {
      redirect(res, redirectUri, withState({ error: 'access_denied' }));
      return;
    }
    const password = params.get('password') ?? '';
    if (email === '' || password === '') return consent(401, errorBox(CONSENT_SIGN_IN_NEEDED));
    let owner: { id: string } | null;
    try {
      owner = await this.signIn(email, password, req.socket.remoteAddress ?? '');
    } catch (error) {
      return consent(429, errorBox((error as Error).message));
    }
    if (!owner) return consent(401, errorBox('Incorrect email or password.'));
    const code = secret();
    prepared(
      this.db,
      `INSERT INTO provider_codes (code_hash, provider, client_id, redirect_uri, challenge, expires_at, owner)
         VALUES (?, ?, ?, ?, ?, ?, ?)`,
    ).run(
      hash(code),
      this.provider,
      clientId,
      redirectUri,
      challenge,
      this.clock.now() + CODE_LIFETIME_MS,
      owner.id,
    );
    redirect(res, redirectUri, withState({ code }));
  }

  private issue(clientId: string, owner: string): Record<string, unknown> {
    const access = secret();
    const refresh = secret();
    const now = this.clock.now();
    const insert = prepared(
      this.db,
      `INSERT INTO provider_tokens (token_hash, kind, provider, client_id, expires_at, owner)
         VALUES (?, ?, ?, ?, ?, ?)`,
    );
    insert.run(
      hash(access),
      'access',
      this.provider,
      clientId,
      now + this.settings.accessLifetimeSeconds * 1000,
      owner,
    );
    insert.run(hash(refresh), 'refresh', this.provider, clientId, null, owner);
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: this.settings.accessLifetimeSeconds,
      refresh_token: refresh,
    };
  }

  async token(req: IncomingMessage, res: ServerResponse): Promise<void> {
    if (req.method !== 'POST') {
      sendJson(res, 405, { error: 'invalid_request', error_description: 'POST only.' });
      return;
    }
    const form = new URLSearchParams(await readText(req));
    const clientId = form.get('client_id') ?? '';
    const fail = (status: number, error: string, description: string) =>
      sendJson(res, status, { error, error_description: description });
    if (!this.knownClient(clientId)) return fail(401, 'invalid_client', 'Unknown client.');
    const grantType = form.get('grant_type');
    if (grantType === 'authorization_code') {
      const answer = this.db.transaction(() => {
        const row = prepared(
          this.db,
          'SELECT * FROM provider_codes WHERE code_hash = ? AND provider = ?',
        ).get(hash(form.get('code') ?? ''), this.provider) as
          | {
              client_id: string;
              redirect_uri: string;
              challenge: string;
              expires_at: number;
              used: number;
              owner: string | null;
            }
          | undefined;
        if (!row || row.used === 1) return null;
        prepared(this.db, 'UPDATE provider_codes SET used = 1 WHERE code_hash = ?').run(
          hash(form.get('code') ?? ''),
        );
        const valid =
          row.owner !== null &&
          row.expires_at > this.clock.now() &&
          row.client_id === clientId &&
          row.redirect_uri === form.get('redirect_uri') &&
          s256(form.get('code_verifier') ?? '') === row.challenge;
        return valid && row.owner !== null ? this.issue(clientId, row.owner) : null;
      })();
      if (!answer)
        return fail(400, 'invalid_grant', 'The code is invalid, used, expired or not for this client.');
      sendJson(res, 200, answer);
      return;
    }
    if (grantType === 'refresh_token') {
      const answer = this.db.transaction(() => {
        const tokenHash = hash(form.get('refresh_token') ?? '');
        const row = prepared(
          this.db,
          "SELECT client_id, revoked, owner FROM provider_tokens WHERE token_hash = ? AND provider = ? AND kind = 'refresh'",
        ).get(tokenHash, this.provider) as
          { client_id: string; revoked: number; owner: string | null } | undefined;
        if (!row || row.revoked === 1 || row.client_id !== clientId || row.owner === null) return null;
        prepared(this.db, 'UPDATE provider_tokens SET revoked = 1 WHERE token_hash = ?').run(tokenHash);
        return this.issue(clientId, row.owner);
      })();
      if (!answer) return fail(400, 'invalid_grant', 'The refresh token is invalid or was used already.');
      sendJson(res, 200, answer);
      return;
    }
    fail(400, 'unsupported_grant_type', 'Only authorization_code and refresh_token are supported.');
  }

  /** The client and the account an access token was issued to, while it is valid. */
  grantOf(accessToken: string | null): Grant | null {
    if (accessToken === null) return null;
    const row = prepared(
      this.db,
      `SELECT client_id, expires_at, owner, revoked FROM provider_tokens
         WHERE token_hash = ? AND provider = ? AND kind = 'access'`,
    ).get(hash(accessToken), this.provider) as
      { client_id: string; expires_at: number; owner: string | null; revoked: number } | undefined;
    if (!row || row.owner === null || row.revoked === 1 || row.expires_at <= this.clock.now()) return null;
    return { provider: this.provider, clientId: row.client_id, owner: row.owner };
  }
}
