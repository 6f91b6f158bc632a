// Web Locks for tests under Node, which has none: shared and exclusive modes, `ifAvailable` and `signal`, with
// the same queueing and grant rules as the browser's, for one page.

export interface LockRequestOptions {
  mode?: 'shared' | 'exclusive';
  ifAvailable?: boolean;
  signal?: AbortSignal;
}

interface Waiter {
  mode: 'shared' | 'exclusive';
  grant(): void;
}

export class MemoryLockManager {
  private readonly held = new Map<string, { mode: 'shared' | 'exclusive'; count: number }>();
  private readonly queues = new Map<string, Waiter[]>();

  request(
    name: string,
    options: LockRequestOptions,
    callback: (lock: { name: string; mode: string } | null) => Promise<unknown>,
  ): Promise<unknown> {
    const mode = options.mode ?? 'exclusive';
    if (options.signal?.aborted) return Promise.reject(options.signal.reason);
    const run = async () => {
      const current = this.held.get(name);
      this.held.set(name, { mode, count: (current?.count ?? 0) + 1 });
      try {
        return await callback({ name, mode });
      } finally {
        const after = this.held.get(name)!;
        if (after.count <= 1) this.held.delete(name);
        else after.count -= 1;
        this.pump(name);
      }
    };
    if (this.grantable(name, mode)) return run();
    if (options.ifAvailable) return Promise.resolve(callback(null));
    return new Promise((resolve, reject) => {
      const waiter: Waiter = { mode, grant: () => run().then(resolve, reject) };
      this.queue(name).push(waiter);
      options.signal?.addEventListener('abort', () => {
        const queue = this.queue(name);
        const at = queue.indexOf(waiter);
        if (at < 0) return;
        queue.splice(at, 1);
        reject(options.signal!.reason);
      });
    });
  }

  isHeld(name: string): boolean {
    return this.held.has(name);
  }

  private queue(name: string): Waiter[] {
    let queue = this.queues.get(name);
    if (!queue) {
      queue = [];
      this.queues.set(name, queue);
    }
    return queue;
  }

  private grantable(name: string, mode: 'shared' | 'exclusive'): boolean {
    const current = this.held.get(name);
    const waiting = this.queue(name).length > 0;
    if (!current) return !waiting;
    return mode === 'shared' && current.mode === 'shared' && !waiting;
  }

  private pump(name: string): void {
    const queue = this.queue(name);
    while (queue.length > 0) {
      const next = queue[0]!;
      const current = this.held.get(name);
      if (current && !(current.mode === 'shared' && next.mode === 'shared')) return;
      queue.shift();
      // The grant marks the lock held before it returns, so the next waiter sees it.
      next.grant();
      if (next.mode === 'exclusive') return;
    }
  }
}
