import { createHash } from 'node:crypto';

import type { Clock } from '../services.js';

/** Keys a limit remembers by default: far more than real clients, few enough to keep its memory small. */
export const MAX_LIMIT_KEYS = 100_000;

/** Keys up to this length are remembered as they are; longer ones by a digest. */
const KEPT_KEY_LENGTH = 64;

/** What a limit remembers of a key: a few dozen characters, however long the key (an e-mail field of 60 KB). */
function keyOf(key: string): string {
  return key.length <= KEPT_KEY_LENGTH
    ? `=${key}`
    : `#${createHash('sha256').update(key).digest('base64url')}`;
}

/**
 * Counts events per key within a sliding window, in memory. Beyond `maxKeys` keys those whose last event is oldest
 * are forgotten, so that a flood of new keys cannot grow it without bound.
 */
export class SlidingWindowLimit {
  private readonly events = new Map<string, number[]>();

  constructor(
    private readonly clock: Clock,
    private readonly limit: number,
    private readonly windowMs: number,
    private readonly maxKeys = MAX_LIMIT_KEYS,
  ) {}

  /** Keys remembered now. */
  get size(): number {
    return this.events.size;
  }

  private recent(id: string): number[] {
    const since = this.clock.now() - this.windowMs;
    const kept = (this.events.get(id) ?? []).filter((t) => t > since);
    if (kept.length === 0) this.events.delete(id);
    else this.events.set(id, kept);
    return kept;
  }

  isBlocked(key: string): boolean {
    return this.recent(keyOf(key)).length >= this.limit;
  }

  record(key: string): void {
    const id = keyOf(key);
    const kept = this.recent(id);
    kept.push(this.clock.now());
    // Set anew, the key moves to the end: the first key is the one longest without an event.
    this.events.delete(id);
    this.events.set(id, kept);
    // A tenth at once: one walk over the forgotten keys instead of one per new key.
    if (this.events.size > this.maxKeys) {
      const keep = Math.floor(this.maxKeys * 0.9);
      for (const oldest of this.events.keys()) {
        if (this.events.size <= keep) break;
        this.events.delete(oldest);
      }
    }
  }

  /** Takes one event for every key, or for none when any of them is at its limit; answers whether it did. */
  take(keys: readonly string[]): boolean {
    if (keys.some((key) => this.isBlocked(key))) return false;
    for (const key of keys) this.record(key);
    return true;
  }

  /** Gives back the latest event of a key. */
  giveBack(key: string): void {
    const id = keyOf(key);
    const kept = this.events.get(id);
    kept?.pop();
    if (kept?.length === 0) this.events.delete(id);
  }

  clear(key: string): void {
    this.events.delete(keyOf(key));
  }
}
