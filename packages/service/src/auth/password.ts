import { TRPCError } from '@trpc/server';

import { randomBytes, scrypt, timingSafeEqual } from 'node:crypto';

import type { Clock } from '../services.js';
import { SlidingWindowLimit } from './rateLimit.js';

const N = 16384;
const R = 8;
const P = 1;
const KEY_LENGTH = 64;

function derive(password: string, salt: Buffer, n: number, r: number, p: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    scrypt(
      password.normalize('NFC'),
      salt,
      KEY_LENGTH,
      { N: n, r, p, maxmem: 64 * 1024 * 1024 },
      (error, key) => (error ? reject(error) : resolve(key)),
    );
  });
}

/** "scrypt$N$r$p$salt$key", salt and key in base64. */
export async function hashPassword(password: string): Promise<string> {
  const salt = randomBytes(16);
  const key = await derive(password, salt, N, R, P);
  return ['scrypt', N, R, P, salt.toString('base64'), key.toString('base64')].join('$');
}

export async function verifyPassword(password: string, stored: string): Promise<boolean> {
  const parts = stored.split('$');
  if (parts.length !== 6 || parts[0] !== 'scrypt') return false;
  const [n, r, p] = parts.slice(1, 4).map(Number) as [number, number, number];
  const salt = Buffer.from(parts[4] as string, 'base64');
  const expected = Buffer.from(parts[5] as string, 'base64');
  if (!Number.isInteger(n) || !Number.isInteger(r) || !Number.isInteger(p) || expected.length !== KEY_LENGTH)
    return false;
  const key = await derive(password, salt, n, r, p);
  return timingSafeEqual(key, expected);
}

let dummy: Promise<string> | null = null;

/** A hash to check against when the e-mail is unknown, so that the answer takes as long as for a real account. */
export function dummyHash(): Promise<string> {
  dummy ??= hashPassword(randomBytes(16).toString('hex'));
  return dummy;
}

export const MIN_PASSWORD_LENGTH = 8;

/** Hashes worked on at once: scrypt takes a thread and 16 MiB each, and the other requests need threads too. */
const HASHES_AT_ONCE = 2;
/** Hashes waiting their turn, of all addresses: a bounded wait, a bounded memory. */
const HASHES_WAITING = 256;
/** Hashes of one address waiting: a batch of sign-ins under its limits fits, a flood does not. */
const WAITING_PER_ADDRESS = 12;
/** Hashes per address and minute: a person typing, with room for a family behind one address. */
const HASHES_PER_ADDRESS = 60;
const HASH_WINDOW_MS = 60_000;

export const TOO_MANY_PASSWORD_CHECKS =
  'Too many sign-in attempts from this computer. Please wait a minute and try again.';
export const PASSWORD_CHECKS_BUSY =
  'Too many sign-ins are being checked right now. Please wait a minute and try again.';

export interface HashingLimits {
  atOnce: number;
  waiting: number;
  waitingPerAddress: number;
  perAddress: number;
}

const HASHING_LIMITS: HashingLimits = {
  atOnce: HASHES_AT_ONCE,
  waiting: HASHES_WAITING,
  waitingPerAddress: WAITING_PER_ADDRESS,
  perAddress: HASHES_PER_ADDRESS,
};

/**
 * Runs the password hashes that requests ask for a few at a time, the waiting ones taking turns by address: a
 * flood from many addresses costs at most `atOnce` threads, and a sign-in from another address waits one turn of
 * each busy address, not for the flood to end.
 */
export class PasswordHashing {
  private running = 0;
  private waitingCount = 0;
  /** Waiting hashes by address, in the order the addresses take their turns. */
  private readonly waiting = new Map<string, (() => void)[]>();
  private readonly perAddress: SlidingWindowLimit;

  constructor(
    clock: Clock,
    private readonly limits: HashingLimits = HASHING_LIMITS,
  ) {
    this.perAddress = new SlidingWindowLimit(clock, limits.perAddress, HASH_WINDOW_MS);
  }

  /** Runs `hash` for a request from the address in its turn; throws TOO_MANY_REQUESTS beyond the limits. */
  async run<T>(address: string, hash: () => Promise<T>): Promise<T> {
    if (!this.perAddress.take([address]))
      throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_PASSWORD_CHECKS });
    if (this.running < this.limits.atOnce) this.running++;
    else await this.turn(address);
    try {
      return await hash();
    } finally {
      this.release();
    }
  }

  private turn(address: string): Promise<void> {
    const queue = this.waiting.get(address);
    const full = (queue?.length ?? 0) >= this.limits.waitingPerAddress;
    if (full || this.waitingCount >= this.limits.waiting) {
      this.perAddress.giveBack(address);
      throw new TRPCError({
        code: 'TOO_MANY_REQUESTS',
        message: full ? TOO_MANY_PASSWORD_CHECKS : PASSWORD_CHECKS_BUSY,
      });
    }
    this.waitingCount++;
    return new Promise((resolve) => {
      if (queue) queue.push(resolve);
      else this.waiting.set(address, [resolve]);
    });
  }

  /** Hands the finished hash's place to the next address's first waiting one, or frees it. */
  private release(): void {
    const next = this.waiting.entries().next();
    if (next.done) {
      this.running--;
      return;
    }
    const [address, queue] = next.value;
    const resolve = queue.shift() as () => void;
    // To the back of the turns: every other waiting address goes first.
    this.waiting.delete(address);
    if (queue.length > 0) this.waiting.set(address, queue);
    this.waitingCount--;
    resolve();
  }
}
