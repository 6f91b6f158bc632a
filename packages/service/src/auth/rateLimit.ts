import type { Clock } from '../services.js';

/** Counts events per key within a sliding window, in memory. */
export class SlidingWindowLimit {
  private readonly events = new Map<string, number[]>();

  constructor(
    private readonly clock: Clock,
    private readonly limit: number,
    private readonly windowMs: number,
  ) {}

  private recent(key: string): number[] {
    const since = this.clock.now() - this.windowMs;
    const kept = (this.events.get(key) ?? []).filter((t) => t > since);
    if (kept.length === 0) this.events.delete(key);
    else this.events.set(key, kept);
    return kept;
  }

  isBlocked(key: string): boolean {
    return this.recent(key).length >= this.limit;
  }

  record(key: string): void {
    const kept = this.recent(key);
    kept.push(this.clock.now());
    this.events.set(key, kept);
  }

  /** Takes one event for every key, or for none when any of them is at its limit; answers whether it did. */
  take(keys: readonly string[]): boolean {
    if (keys.some((key) => this.isBlocked(key))) return false;
    for (const key of keys) this.record(key);
    return true;
  }

  /** Gives back the latest event of a key. */
  giveBack(key: string): void {
    const kept = this.events.get(key);
    kept?.pop();
    if (kept?.length === 0) this.events.delete(key);
  }

  clear(key: string): void {
    this.events.delete(key);
  }
}
