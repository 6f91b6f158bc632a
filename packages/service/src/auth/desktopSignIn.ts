import { prepared, type Db } from '../db/open.js';
import type { Clock, DesktopSignIn, OAuthProvider } from '../services.js';
import type { AccountStore } from './accounts.js';
import { hashToken, newToken, sixDigitCode } from './tokens.js';

export const SIGN_IN_LIFETIME_MS = 5 * 60_000;
const WRONG_CODES = 10;
const LOCK_MS = 60_000;

export type ApproveOutcome = 'approved' | 'wrong-code' | 'locked';

/**
 * The browser sign-in: the app starts it and polls with a secret nonce; the user enters the short code on
 * the service's page in a browser and signs in there; the next poll hands the app a new session.
 */
export class DesktopSignInStore implements DesktopSignIn {
  private wrongCodes = 0;
  private lockedUntil = 0;

  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly accounts: AccountStore,
    private readonly baseUrl: () => string,
  ) {}

  private sweep(): void {
    prepared(this.db, 'DELETE FROM desktop_sign_ins WHERE expires_at <= ?').run(this.clock.now());
  }

  init(provider: OAuthProvider): { nonce: string; oauthUrl: string; userCode: string } {
    return this.db.transaction(() => {
      this.sweep();
      const nonce = newToken();
      const taken = prepared(this.db, 'SELECT 1 FROM desktop_sign_ins WHERE user_code = ?');
      let userCode = sixDigitCode();
      while (taken.get(userCode)) userCode = sixDigitCode();
      prepared(
        this.db,
        'INSERT INTO desktop_sign_ins (nonce_hash, provider, user_code, expires_at) VALUES (?, ?, ?, ?)',
      ).run(hashToken(nonce), provider, userCode, this.clock.now() + SIGN_IN_LIFETIME_MS);
      return { nonce, oauthUrl: `${this.baseUrl()}/auth/desktop?provider=${provider}`, userCode };
    })();
  }

  poll(nonce: string): { ready: boolean; token: string | null; userJson: string | null } {
    return this.db.transaction(() => {
      const hash = hashToken(nonce);
      const row = prepared(
        this.db,
        'SELECT user_id, expires_at FROM desktop_sign_ins WHERE nonce_hash = ?',
      ).get(hash) as { user_id: string | null; expires_at: number } | undefined;
      const waiting = { ready: false, token: null, userJson: null };
      if (!row || row.expires_at <= this.clock.now() || row.user_id === null) return waiting;
      const user = this.accounts.publicUser(row.user_id);
      // One answer only: the nonce is spent with the session it hands out.
      prepared(this.db, 'DELETE FROM desktop_sign_ins WHERE nonce_hash = ?').run(hash);
      if (!user) return waiting;
      return { ready: true, token: this.accounts.createSession(user.id), userJson: JSON.stringify(user) };
    })();
  }

  isLocked(): boolean {
    return this.clock.now() < this.lockedUntil;
  }

  /** Joins a pending sign-in, named by its code, to a user. */
  approve(userCode: string, userId: string): ApproveOutcome {
    if (this.isLocked()) return 'locked';
    const changed = prepared(
      this.db,
      'UPDATE desktop_sign_ins SET user_id = ?, approved_at = ? WHERE user_code = ? AND user_id IS NULL AND expires_at > ?',
    ).run(userId, this.clock.now(), userCode.replace(/\s+/g, ''), this.clock.now()).changes;
    if (changed > 0) return 'approved';
    this.recordWrongCode();
    return 'wrong-code';
  }

  /** Whether a code names a sign-in that is still waiting (checked before the password, to count wrong codes). */
  isPending(userCode: string): boolean {
    const row = prepared(
      this.db,
      'SELECT 1 FROM desktop_sign_ins WHERE user_code = ? AND user_id IS NULL AND expires_at > ?',
    ).get(userCode.replace(/\s+/g, ''), this.clock.now());
    return row !== undefined;
  }

  /** Codes are short, so guessing is stopped: ten wrong ones lock the page for a minute. */
  recordWrongCode(): void {
    this.wrongCodes++;
    if (this.wrongCodes >= WRONG_CODES) {
      this.wrongCodes = 0;
      this.lockedUntil = this.clock.now() + LOCK_MS;
    }
  }
}
