import { TRPCError } from '@trpc/server';

import { prepared, type Db } from '../db/open.js';
import type { Clock, DesktopSignIn, OAuthProvider } from '../services.js';
import type { AccountStore } from './accounts.js';
import { SlidingWindowLimit } from './rateLimit.js';
import { hashToken, newToken, sixDigitCode } from './tokens.js';

export const SIGN_IN_LIFETIME_MS = 5 * 60_000;
/** Wrong codes one address may enter per minute; older ones stop counting as they age. */
const WRONG_CODES_PER_ADDRESS = 10;
const WRONG_CODE_WINDOW_MS = 60_000;
/**
 * Wrong codes one sign-in may take, after which it can no longer be approved: guessing from many addresses at once
 * then has at most this many tries in a million codes at it. Every wrong code counts against each sign-in waiting
 * meanwhile, but only for approvals on other pages than its own link's; on that page only the wrong codes entered
 * there count. Guesses elsewhere thus never end a sign-in for the user who opened its link.
 */
const WRONG_CODES_PER_SIGN_IN = 200;
const ATTEMPT = /^[A-Za-z0-9_-]{43}$/;

/** Sign-ins one address may start per window: the app starts one per click. */
const STARTS_PER_ADDRESS = 20;
const START_WINDOW_MS = SIGN_IN_LIFETIME_MS;
/** Sign-ins that may wait at once on this service; each holds a code out of a million. */
export const MAX_PENDING_SIGN_INS = 1000;
export const TOO_MANY_SIGN_IN_STARTS =
  'Too many browser sign-ins were started. Please wait a few minutes and try again.';

export type ApproveOutcome = 'approved' | 'wrong-code' | 'locked';

/**
 * The browser sign-in: the app starts it and polls with a secret nonce; the user enters the short code on
 * the service's page in a browser and signs in there; the next poll hands the app a new session.
 */
export class DesktopSignInStore implements DesktopSignIn {
  private readonly wrongByAddress: SlidingWindowLimit;
  private readonly startsByAddress: SlidingWindowLimit;
  /** Wrong codes entered since this service started, and that count when each waiting sign-in began. */
  private wrongCodes = 0;
  private readonly wrongCodesAtStart = new Map<string, { wrongCodes: number; expiresAt: number }>();

  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly accounts: AccountStore,
    private readonly baseUrl: () => string,
  ) {
    this.wrongByAddress = new SlidingWindowLimit(clock, WRONG_CODES_PER_ADDRESS, WRONG_CODE_WINDOW_MS);
    this.startsByAddress = new SlidingWindowLimit(clock, STARTS_PER_ADDRESS, START_WINDOW_MS);
  }

  /** Forgets the expired sign-ins; at most the capped number wait, so this stays small. */
  private sweep(): number {
    const now = this.clock.now();
    prepared(this.db, 'DELETE FROM desktop_sign_ins WHERE expires_at <= ?').run(now);
    for (const [code, { expiresAt }] of this.wrongCodesAtStart)
      if (expiresAt <= now) this.wrongCodesAtStart.delete(code);
    return (prepared(this.db, 'SELECT COUNT(*) AS n FROM desktop_sign_ins').get() as { n: number }).n;
  }

  /** Whether the codes guessed while this sign-in waited have used up its share. */
  private guessedOut(userCode: string): boolean {
    return (
      this.wrongCodes - (this.wrongCodesAtStart.get(userCode)?.wrongCodes ?? 0) >= WRONG_CODES_PER_SIGN_IN
    );
  }

  init(
    provider: OAuthProvider,
    clientAddress: string,
  ): { nonce: string; oauthUrl: string; userCode: string } {
    return this.db.transaction(() => {
      if (this.sweep() >= MAX_PENDING_SIGN_INS || !this.startsByAddress.take([clientAddress]))
        throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_SIGN_IN_STARTS });
      const nonce = newToken();
      const attempt = newToken();
      const taken = prepared(this.db, 'SELECT 1 FROM desktop_sign_ins WHERE user_code = ?');
      let userCode = sixDigitCode();
      while (taken.get(userCode)) userCode = sixDigitCode();
      const expiresAt = this.clock.now() + SIGN_IN_LIFETIME_MS;
      prepared(
        this.db,
        'INSERT INTO desktop_sign_ins (nonce_hash, provider, user_code, expires_at, attempt) VALUES (?, ?, ?, ?, ?)',
      ).run(hashToken(nonce), provider, userCode, expiresAt, attempt);
      this.wrongCodesAtStart.set(userCode, { wrongCodes: this.wrongCodes, expiresAt });
      return {
        nonce,
        oauthUrl: `${this.baseUrl()}/auth/desktop?provider=${provider}&attempt=${attempt}`,
        userCode,
      };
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

  /** Whether this address entered too many wrong codes lately. */
  isLocked(clientAddress: string): boolean {
    return this.wrongByAddress.isBlocked(clientAddress);
  }

  /**
   * The waiting sign-in whose page link carries this attempt, with the wrong codes it took; undefined for a page
   * opened without one, or with one no sign-in waits under.
   */
  private byAttempt(attempt: string | null): { user_code: string; wrong_codes: number } | undefined {
    if (attempt === null || !ATTEMPT.test(attempt)) return undefined;
    return prepared(
      this.db,
      'SELECT user_code, wrong_codes FROM desktop_sign_ins WHERE attempt = ? AND user_id IS NULL AND expires_at > ?',
    ).get(attempt, this.clock.now()) as { user_code: string; wrong_codes: number } | undefined;
  }

  /** Joins a pending sign-in, named by its code (and the attempt of its page's link, when given), to a user. */
  approve(
    userCode: string,
    userId: string,
    clientAddress: string,
    attempt: string | null = null,
  ): ApproveOutcome {
    if (this.isLocked(clientAddress)) return 'locked';
    const code = userCode.replace(/\s+/g, '');
    if (this.isPending(code, attempt)) {
      const changed = prepared(
        this.db,
        'UPDATE desktop_sign_ins SET user_id = ?, approved_at = ? WHERE user_code = ? AND user_id IS NULL AND expires_at > ?',
      ).run(userId, this.clock.now(), code, this.clock.now()).changes;
      if (changed > 0) {
        this.wrongCodesAtStart.delete(code);
        return 'approved';
      }
    }
    this.recordWrongCode(clientAddress, attempt);
    return 'wrong-code';
  }

  /** Whether a code names a sign-in that is still waiting (checked before the password, to count wrong codes). */
  isPending(userCode: string, attempt: string | null = null): boolean {
    const code = userCode.replace(/\s+/g, '');
    const own = this.byAttempt(attempt);
    if (own?.user_code === code) return own.wrong_codes < WRONG_CODES_PER_SIGN_IN;
    if (this.guessedOut(code)) return false;
    const row = prepared(
      this.db,
      'SELECT 1 FROM desktop_sign_ins WHERE user_code = ? AND user_id IS NULL AND expires_at > ?',
    ).get(code, this.clock.now());
    return row !== undefined;
  }

  /** Codes are short, so guessing is stopped per address and per waiting sign-in. */
  recordWrongCode(clientAddress: string, attempt: string | null = null): void {
    this.wrongCodes++;
    this.wrongByAddress.record(clientAddress);
    if (this.byAttempt(attempt))
      prepared(this.db, 'UPDATE desktop_sign_ins SET wrong_codes = wrong_codes + 1 WHERE attempt = ?').run(
        attempt,
      );
  }
}
