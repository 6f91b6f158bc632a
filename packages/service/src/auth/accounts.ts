import { TRPCError } from '@trpc/server';

import { setImmediate as nextTurn } from 'node:timers/promises';

import Database from 'better-sqlite3';

import { ACCOUNT_CHARACTERS } from '../db/migrations.js';
import { prepared, type Db } from '../db/open.js';
import { iso, isoOrNull, parseObject, toSongRecord, type SongRow } from '../db/rows.js';
import { readPreferences } from '../db/settings.js';
import { wordBankEntry, type WordBankRow } from '../db/wordBank.js';
import type { Profile, PublicUser, SessionInfo } from '../model.js';
import type { Accounts, Caller, Clock } from '../services.js';
import { ANSWER_BUDGET } from '../trpc.js';
import type { Outbox } from './mail.js';
import { dummyHash, hashPassword, MIN_PASSWORD_LENGTH, PasswordHashing, verifyPassword } from './password.js';
import { SlidingWindowLimit } from './rateLimit.js';
import { hashToken, newId, newToken } from './tokens.js';

export const SESSION_LIFETIME_MS = 720 * 3_600_000;
const EMAIL_TOKEN_LIFETIME_MS = 24 * 3_600_000;
const RESET_TOKEN_LIFETIME_MS = 3_600_000;
const LOGIN_FAILURES = 10;
/** Sign-ins with e-mails that have no account, per address: typing slips, not a list of guesses. */
const ADDRESS_LOGIN_FAILURES = 50;
const LOGIN_WINDOW_MS = 15 * 60_000;
const EMAIL_REQUESTS = 3;
/** Accounts one address may create per window: a household, not a script (each costs a password hash). */
const REGISTRATIONS_PER_ADDRESS = 10;
const SESSION_CACHE_SIZE = 10_000;
const EMAIL_WINDOW_MS = 15 * 60_000;

export const EXPORT_UNDER_WAY =
  'An export of your data is being made already. Wait for it to finish, then try again.';
export const EXPORT_TOO_LARGE =
  'Your data is too large to export in one piece (more than 64 MiB). Delete old versions of long songs, then try again.';
export const TOO_MANY_REGISTRATIONS =
  'Too many accounts were created from this computer lately. Please wait a few minutes and try again.';
export const INCORRECT_LOGIN = 'Incorrect email or password.';
export const TOO_MANY_LOGINS = 'Too many sign-in attempts. Please wait a few minutes and try again.';
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

interface UserRow {
  id: string;
  email: string;
  password_hash: string | null;
  email_verified: number;
  created_at: number;
}

export function normaliseEmail(email: string): string {
  return email.trim().toLowerCase();
}

export function isEmail(email: string): boolean {
  return email.length <= 320 && EMAIL_PATTERN.test(email);
}

export class AccountStore implements Accounts {
  private readonly loginFailures: SlidingWindowLimit;
  private readonly addressFailures: SlidingWindowLimit;
  private readonly mailRequests: SlidingWindowLimit;
  private readonly registrations: SlidingWindowLimit;
  private readonly hashing: PasswordHashing;
  /**
   * Sessions already looked up, by token: every request names one, and hashing and reading it cost more than the
   * procedure. Only this store ends sessions early, and it forgets them all when it does.
   */
  private readonly sessions = new Map<string, { caller: Caller; expiresAt: number }>();

  constructor(
    private readonly db: Db,
    private readonly clock: Clock,
    private readonly outbox: Outbox,
    /** The service's own address, for links in mail. */
    private readonly baseUrl: () => string,
  ) {
    this.loginFailures = new SlidingWindowLimit(clock, LOGIN_FAILURES, LOGIN_WINDOW_MS);
    this.addressFailures = new SlidingWindowLimit(clock, ADDRESS_LOGIN_FAILURES, LOGIN_WINDOW_MS);
    this.mailRequests = new SlidingWindowLimit(clock, EMAIL_REQUESTS, EMAIL_WINDOW_MS);
    this.registrations = new SlidingWindowLimit(clock, REGISTRATIONS_PER_ADDRESS, LOGIN_WINDOW_MS);
    this.hashing = new PasswordHashing(clock);
  }

  private user(id: string): UserRow | undefined {
    return prepared(this.db, 'SELECT * FROM users WHERE id = ?').get(id) as UserRow | undefined;
  }

  private requireUser(caller: Caller): UserRow {
    const user = this.user(caller.userId);
    // The session was checked a moment ago; the account can only be gone if it was deleted since.
    if (!user)
      throw new TRPCError({ code: 'UNAUTHORIZED', message: 'Your session has ended. Please sign in again.' });
    return user;
  }

  userByEmail(email: string): UserRow | undefined {
    return prepared(this.db, 'SELECT * FROM users WHERE email = ?').get(normaliseEmail(email)) as
      UserRow | undefined;
  }

  publicUser(id: string): PublicUser | null {
    const user = this.user(id);
    return user ? { id: user.id, email: user.email } : null;
  }

  /**
   * Creates an account; throws a plain Error with a user-facing text when the e-mail is taken or invalid. A request's
   * address puts the password's hash under the limits of hashing; without one (set-up, tests) it is not limited.
   */
  async createUser(
    email: string,
    password: string | undefined,
    emailVerified = false,
    clientAddress?: string,
  ): Promise<PublicUser> {
    const address = normaliseEmail(email);
    if (!isEmail(address)) throw new Error('Please enter a valid email address.');
    if (password !== undefined && password.length < MIN_PASSWORD_LENGTH) {
      throw new Error(`Passwords need at least ${MIN_PASSWORD_LENGTH} characters.`);
    }
    const hash =
      password === undefined
        ? null
        : clientAddress === undefined
          ? await hashPassword(password)
          : await this.hashing.run(clientAddress, () => hashPassword(password));
    const id = newId('user');
    const inserted = prepared(
      this.db,
      'INSERT OR IGNORE INTO users (id, email, password_hash, email_verified, created_at) VALUES (?, ?, ?, ?, ?)',
    ).run(id, address, hash, emailVerified ? 1 : 0, this.clock.now());
    if (inserted.changes === 0) throw new Error('An account with this email already exists.');
    return { id, email: address };
  }

  /** Starts a new session for the user and answers its bearer token. */
  createSession(userId: string): string {
    const token = newToken();
    const now = this.clock.now();
    prepared(
      this.db,
      'INSERT INTO sessions (id, user_id, token_hash, signed_in_at, expires_at) VALUES (?, ?, ?, ?, ?)',
    ).run(newId('session'), userId, hashToken(token), now, now + SESSION_LIFETIME_MS);
    return token;
  }

  /**
   * Checks an e-mail and password; answers the user, or null. Each attempt counts as a failure before the password
   * is looked at, so attempts made at the same time (a batch, parallel requests) cannot pass the limit together; a
   * right password gives its attempt back. An account's failures count per address, and e-mails with no account
   * count against the address alone: guesses at other e-mails never lock a real account. Throws
   * TOO_MANY_REQUESTS while the attempt's limit is reached.
   */
  async checkCredentials(email: string, password: string, clientAddress: string): Promise<PublicUser | null> {
    const key = normaliseEmail(email);
    const user = this.userByEmail(key);
    const counted = this.takeAttempt(user?.id ?? null, clientAddress);
    const ok = await this.hashing.run(clientAddress, async () =>
      verifyPassword(password, user?.password_hash ?? (await dummyHash())),
    );
    if (!user || user.password_hash === null || !ok) return null;
    counted.clear();
    return { id: user.id, email: user.email };
  }

  /**
   * Counts one password check against the limit of the account at this address, or for an e-mail with no account,
   * against the address's; throws while it is reached. Answers how to forget the count after a right password.
   */
  private takeAttempt(userId: string | null, clientAddress: string): { clear(): void } {
    if (userId === null) {
      if (!this.addressFailures.take([clientAddress]))
        throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS });
      return { clear: () => this.addressFailures.giveBack(clientAddress) };
    }
    const key = `${clientAddress} ${userId}`;
    if (!this.loginFailures.take([key]))
      throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_LOGINS });
    return { clear: () => this.loginFailures.clear(key) };
  }

  /** Takes one registration of the address, or answers false while it made too many lately. */
  takeRegistration(clientAddress: string): boolean {
    return this.registrations.take([clientAddress]);
  }

  async login(
    email: string,
    password: string,
    clientAddress: string,
  ): Promise<{ token: string; user: PublicUser }> {
    const user = await this.checkCredentials(email, password, clientAddress);
    if (!user) throw new TRPCError({ code: 'UNAUTHORIZED', message: INCORRECT_LOGIN });
    return { token: this.createSession(user.id), user };
  }

  authenticate(token: string): Caller | null {
    const now = this.clock.now();
    const known = this.sessions.get(token);
    if (known && known.expiresAt > now) return known.caller;
    this.sessions.delete(token);
    const row = prepared(
      this.db,
      'SELECT id, user_id, signed_in_at, expires_at FROM sessions WHERE token_hash = ?',
    ).get(hashToken(token)) as
      { id: string; user_id: string; signed_in_at: number; expires_at: number } | undefined;
    if (!row || row.expires_at <= now) return null;
    const caller = { userId: row.user_id, sessionId: row.id, signedInAt: row.signed_in_at };
    if (this.sessions.size >= SESSION_CACHE_SIZE) this.sessions.clear();
    this.sessions.set(token, { caller, expiresAt: row.expires_at });
    return caller;
  }

  profile(caller: Caller): Profile {
    const user = this.requireUser(caller);
    const prefs = readPreferences(this.db, user.id);
    return {
      id: user.id,
      email: user.email,
      emailVerified: user.email_verified === 1,
      preferences: prefs.document,
      preferencesUpdatedAt: isoOrNull(prefs.updatedAt),
    };
  }

  private issueEmailToken(userId: string, purpose: 'verify' | 'reset', lifetime: number): string {
    const token = newToken();
    const now = this.clock.now();
    prepared(
      this.db,
      'INSERT INTO email_tokens (token_hash, user_id, purpose, created_at, expires_at) VALUES (?, ?, ?, ?, ?)',
    ).run(hashToken(token), userId, purpose, now, now + lifetime);
    return token;
  }

  /** Mails a verification link; nothing when the address is verified already. */
  sendVerification(userId: string): void {
    const user = this.user(userId);
    if (!user || user.email_verified === 1) return;
    const token = this.issueEmailToken(user.id, 'verify', EMAIL_TOKEN_LIFETIME_MS);
    this.outbox.send(
      {
        to: user.email,
        subject: 'Verify your email address for Versari',
        body: `Open this link to verify your email address:\n${this.baseUrl()}/auth/verify?token=${token}\n\nThe link works for 24 hours.`,
      },
      this.clock.now(),
    );
  }

  requestEmailVerification(caller: Caller): void {
    const user = this.requireUser(caller);
    if (user.email_verified === 1) return;
    if (this.mailRequests.isBlocked(user.id)) {
      throw new TRPCError({
        code: 'TOO_MANY_REQUESTS',
        message: 'Too many emails requested. Please try again in a few minutes.',
      });
    }
    this.mailRequests.record(user.id);
    this.sendVerification(user.id);
  }

  private takeEmailToken(token: string, purpose: 'verify' | 'reset'): string | null {
    const hash = hashToken(token);
    const row = prepared(
      this.db,
      'SELECT user_id, expires_at FROM email_tokens WHERE token_hash = ? AND purpose = ?',
    ).get(hash, purpose) as { user_id: string; expires_at: number } | undefined;
    if (!row) return null;
    prepared(this.db, 'DELETE FROM email_tokens WHERE token_hash = ?').run(hash);
    return row.expires_at > this.clock.now() ? row.user_id : null;
  }

  /** Marks the address of the link's account verified; false for an unknown, used or expired link. */
  verifyEmail(token: string): boolean {
    const userId = this.takeEmailToken(token, 'verify');
    if (!userId) return false;
    prepared(this.db, 'UPDATE users SET email_verified = 1 WHERE id = ?').run(userId);
    return true;
  }

  /** Mails a reset link when the address has an account; the answer never tells whether it has. */
  requestPasswordReset(email: string): void {
    const key = normaliseEmail(email);
    // No account has an address that is not one: nothing to count or remember for it.
    if (!isEmail(key)) return;
    if (this.mailRequests.isBlocked(key)) return;
    this.mailRequests.record(key);
    const user = this.userByEmail(key);
    if (!user) return;
    const token = this.issueEmailToken(user.id, 'reset', RESET_TOKEN_LIFETIME_MS);
    this.outbox.send(
      {
        to: user.email,
        subject: 'Reset your Versari password',
        body: `Open this link to choose a new password:\n${this.baseUrl()}/auth/forgot?token=${token}\n\nThe link works for one hour. If you did not ask for it, ignore this message.`,
      },
      this.clock.now(),
    );
  }

  isResetTokenValid(token: string): boolean {
    const row = prepared(
      this.db,
      "SELECT expires_at FROM email_tokens WHERE token_hash = ? AND purpose = 'reset'",
    ).get(hashToken(token)) as { expires_at: number } | undefined;
    return row !== undefined && row.expires_at > this.clock.now();
  }

  /** Sets a new password from a reset link and ends every session of the account. */
  async resetPassword(token: string, password: string, clientAddress: string): Promise<boolean> {
    // A link that does not hold costs no password hash: a bogus token is answered by one lookup.
    if (!this.isResetTokenValid(token)) return false;
    if (password.length < MIN_PASSWORD_LENGTH)
      throw new Error(`Passwords need at least ${MIN_PASSWORD_LENGTH} characters.`);
    const hash = await this.hashing.run(clientAddress, () => hashPassword(password));
    const userId = this.takeEmailToken(token, 'reset');
    if (!userId) return false;
    this.db.transaction(() => {
      prepared(this.db, 'UPDATE users SET password_hash = ? WHERE id = ?').run(hash, userId);
      prepared(this.db, 'DELETE FROM sessions WHERE user_id = ?').run(userId);
    })();
    this.sessions.clear();
    return true;
  }

  /** Characters the account's stored texts hold, as the database keeps the sum; counted where none is kept. */
  private storedCharacters(userId: string): number {
    const kept = prepared(this.db, 'SELECT characters FROM account_sizes WHERE user_id = ?').get(userId) as
      { characters: number } | undefined;
    if (kept) return kept.characters;
    const { n } = prepared(this.db, `SELECT ${ACCOUNT_CHARACTERS} AS n`).get({ user: userId }) as {
      n: number;
    };
    return n;
  }

  /** Accounts whose export is being made: one at a time each, since a second would be the same work again. */
  private readonly exporting = new Set<string>();

  async exportData(caller: Caller): Promise<Record<string, unknown>> {
    const user = this.requireUser(caller);
    // Measured before anything is read: an account past one answer's budget would otherwise fill the memory.
    if (this.storedCharacters(user.id) > ANSWER_BUDGET)
      throw new TRPCError({ code: 'PAYLOAD_TOO_LARGE', message: EXPORT_TOO_LARGE });
    if (this.exporting.has(user.id))
      throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: EXPORT_UNDER_WAY });
    this.exporting.add(user.id);
    try {
      return await this.readExport(user);
    } finally {
      this.exporting.delete(user.id);
    }
  }

  /**
   * The account's data as one snapshot, read on a connection of its own a page of rows at a time: other requests
   * are answered, and may write, between two pages.
   */
  private async readExport(user: UserRow): Promise<Record<string, unknown>> {
    const reader = this.db.memory
      ? this.db
      : new Database(this.db.name, { readonly: true, fileMustExist: true });
    const own = reader !== this.db;
    try {
      if (own) reader.exec('BEGIN');
      const pages = new PageReader(reader, own);
      const prefs = readPreferences(reader, user.id);
      const songs = await pages.rows<SongRow>(
        'SELECT rowid AS at FROM songs WHERE user_id = ? ORDER BY created_at, id',
        'SELECT * FROM songs WHERE rowid = ?',
        user.id,
      );
      const versions = await pages.rows<{
        song_id: string;
        version_number: number;
        reason: string;
        title: string;
        lyrics: string;
        saved_at: number;
      }>(
        `SELECT v.id AS at FROM song_versions v JOIN songs s ON s.id = v.song_id WHERE s.user_id = ?
           ORDER BY v.saved_at, v.id`,
        'SELECT song_id, version_number, reason, title, lyrics, saved_at FROM song_versions WHERE id = ?',
        user.id,
      );
      const projects = await pages.rows<{
        id: string;
        name: string;
        cover: string;
        type: string;
        description: string | null;
        target_count: number | null;
        status: string;
        created_at: number;
        deleted_at: number | null;
      }>(
        'SELECT rowid AS at FROM projects WHERE user_id = ? ORDER BY created_at, id',
        `SELECT id, name, cover, type, description, target_count, status, created_at, deleted_at FROM projects
           WHERE rowid = ?`,
        user.id,
      );
      const members = reader
        .prepare(
          `SELECT ps.project_id, ps.song_id FROM project_songs ps JOIN projects p ON p.id = ps.project_id
             WHERE p.user_id = ? ORDER BY ps.position`,
        )
        .all(user.id) as { project_id: string; song_id: string }[];
      const songIdsOf = new Map<string, string[]>();
      for (const m of members) {
        const ids = songIdsOf.get(m.project_id);
        if (ids) ids.push(m.song_id);
        else songIdsOf.set(m.project_id, [m.song_id]);
      }
      const backups = await pages.rows<{
        song_id: string;
        provider: string;
        base_path: string | null;
        snapshot: string;
        created_at: number;
      }>(
        'SELECT id AS at FROM backups WHERE user_id = ? ORDER BY created_at, id',
        'SELECT song_id, provider, base_path, snapshot, created_at FROM backups WHERE id = ?',
        user.id,
      );
      const words = await pages.rows<WordBankRow>(
        'SELECT rowid AS at FROM word_bank WHERE user_id = ? ORDER BY created_at, rowid',
        'SELECT * FROM word_bank WHERE rowid = ?',
        user.id,
      );
      const certificates = await pages.rows<{
        song_id: string;
        song_title: string;
        version_number: number;
        certificate: string;
        gen_time: number;
      }>(
        'SELECT rowid AS at FROM timestamps WHERE user_id = ? ORDER BY gen_time, id',
        `SELECT song_id, song_title, version_number, certificate, gen_time FROM timestamps WHERE rowid = ?`,
        user.id,
      );
      const feedback = await pages.rows<{
        category: string;
        message: string;
        email: string | null;
        diagnostics: string;
        created_at: number;
      }>(
        'SELECT rowid AS at FROM feedback WHERE user_id = ? ORDER BY created_at, id',
        'SELECT category, message, email, diagnostics, created_at FROM feedback WHERE rowid = ?',
        user.id,
      );
      return {
        exportedAt: iso(this.clock.now()),
        account: {
          id: user.id,
          email: user.email,
          emailVerified: user.email_verified === 1,
          createdAt: iso(user.created_at),
        },
        preferences: prefs.document,
        preferencesUpdatedAt: isoOrNull(prefs.updatedAt),
        songs: songs.map(toSongRecord),
        songVersions: versions.map((v) => ({
          songId: v.song_id,
          versionNumber: v.version_number,
          reason: v.reason,
          title: v.title,
          lyrics: v.lyrics,
          savedAt: iso(v.saved_at),
        })),
        projects: projects.map((p) => ({
          id: p.id,
          name: p.name,
          type: p.type,
          description: p.description,
          targetCount: p.target_count,
          status: p.status,
          cover: parseObject(p.cover),
          createdAt: iso(p.created_at),
          deletedAt: isoOrNull(p.deleted_at),
          songIds: songIdsOf.get(p.id) ?? [],
        })),
        backups: await pages.map(backups, (b) => ({
          songId: b.song_id,
          provider: b.provider,
          basePath: b.base_path,
          createdAt: iso(b.created_at),
          song: parseObject(b.snapshot),
        })),
        wordBank: words.map(wordBankEntry),
        timestamps: await pages.map(certificates, (t) => ({
          songId: t.song_id,
          songTitle: t.song_title,
          versionNumber: t.version_number,
          issuedAt: iso(t.gen_time),
          certificate: parseObject(t.certificate),
        })),
        feedback: await pages.map(feedback, (f) => ({
          category: f.category,
          message: f.message,
          email: f.email,
          diagnostics: parseObject(f.diagnostics),
          createdAt: iso(f.created_at),
        })),
      };
    } finally {
      if (own) reader.close();
    }
  }

  async deleteAccount(caller: Caller, password: string | undefined, clientAddress: string): Promise<void> {
    const user = this.requireUser(caller);
    // An account made with a password needs it; one made through a browser sign-in has none to give.
    if (user.password_hash !== null) {
      // A password check like a sign-in's, under the same limits: each costs a hash.
      const counted = this.takeAttempt(user.id, clientAddress);
      const stored = user.password_hash;
      const ok =
        password !== undefined &&
        (await this.hashing.run(clientAddress, () => verifyPassword(password, stored)));
      if (!ok) throw new TRPCError({ code: 'FORBIDDEN', message: 'Incorrect password.' });
      counted.clear();
    }
    prepared(this.db, 'DELETE FROM users WHERE id = ?').run(user.id);
    this.sessions.clear();
  }

  sessionInfo(caller: Caller): SessionInfo {
    return { userId: caller.userId, signedInAt: caller.signedInAt, serverNow: this.clock.now() };
  }
}

/** Rows an export reads, or turns into its answer, before other requests are answered; fewer where they are long. */
const EXPORT_PAGE = 64;
const EXPORT_PAGE_CHARACTERS = 4 * 1024 * 1024;

/** The characters of a row's texts. */
function textLength(row: object): number {
  let n = 0;
  for (const value of Object.values(row)) if (typeof value === 'string') n += value.length;
  return n;
}

/** Reads and maps an export's rows a page at a time, yielding to other requests between pages. */
class PageReader {
  constructor(
    private readonly db: Db,
    /** Whether the connection is the export's own: pages of the service's connection may not yield. */
    private readonly yields: boolean,
  ) {}

  /**
   * The rows, in the order `keys` (selecting each row's key as `at`) gives them, each read by `row` with its key.
   * The keys are small, so they are read at once; the rows, which hold the texts, a page at a time.
   */
  async rows<T extends object>(keys: string, row: string, ...params: unknown[]): Promise<T[]> {
    const ats = (this.db.prepare(keys).all(...params) as { at: number }[]).map((r) => r.at);
    const one = this.db.prepare(row);
    const rows: T[] = [];
    let count = 0;
    let characters = 0;
    for (const at of ats) {
      const found = one.get(at) as T | undefined;
      if (found === undefined) continue;
      rows.push(found);
      characters += textLength(found);
      if (++count >= EXPORT_PAGE || characters >= EXPORT_PAGE_CHARACTERS) {
        await this.turn();
        count = 0;
        characters = 0;
      }
    }
    await this.turn();
    return rows;
  }

  /** The items mapped a page at a time: parsing stored JSON costs as much as reading it. */
  async map<T, U>(items: readonly T[], to: (item: T) => U): Promise<U[]> {
    const out: U[] = [];
    for (let start = 0; start < items.length; start += EXPORT_PAGE) {
      if (start > 0) await this.turn();
      for (const item of items.slice(start, start + EXPORT_PAGE)) out.push(to(item));
    }
    return out;
  }

  private async turn(): Promise<void> {
    if (this.yields) await nextTurn();
  }
}
