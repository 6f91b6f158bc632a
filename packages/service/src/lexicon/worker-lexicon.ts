// The word tools answered from a worker thread, behind the same interface as the in-process ones.
import { Worker } from 'node:worker_threads';

import type { Lexicon } from '../services.js';
import { WordDataUnavailable } from './unavailable.js';

export interface LexiconCall {
  id: number;
  method: string;
  args: unknown[];
}

export type LexiconAnswer =
  { id: number; ok: true; value: unknown } | { id: number; ok: false; unavailable: boolean; message: string };

export interface WorkerLexicon extends Lexicon {
  /** Ends the thread; calls still waiting, and later ones, fail as unavailable. */
  close(): Promise<void>;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

export function startWorkerLexicon(): WorkerLexicon {
  const worker = new Worker(new URL('./lexicon-worker.mjs', import.meta.url));
  // An idle word thread must not keep the service's process alive.
  worker.unref();
  const pending = new Map<number, Pending>();
  let nextId = 1;
  let ended: Error | null = null;

  const end = (cause: unknown) => {
    ended ??= new WordDataUnavailable(cause);
    for (const call of pending.values()) call.reject(ended);
    pending.clear();
  };
  worker.on('message', (answer: LexiconAnswer) => {
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.unavailable ? new WordDataUnavailable() : new Error(answer.message));
  });
  worker.on('error', (error) => {
    console.error('[lexicon] the word thread failed:', error);
    end(error);
  });
  worker.on('exit', (code) => end(new Error(`the word thread ended (exit ${code})`)));

  const call = (method: string, args: unknown[]) =>
    new Promise<unknown>((resolve, reject) => {
      if (ended) return reject(ended);
      const id = nextId++;
      pending.set(id, { resolve, reject });
      worker.postMessage({ id, method, args } satisfies LexiconCall);
    });

  // Every method of the interface goes across as it is, so one added to `Lexicon` needs nothing here.
  return new Proxy({} as WorkerLexicon, {
    get(_target, name) {
      if (name === 'close') {
        return async () => {
          end(new Error('the service stopped'));
          await worker.terminate();
        };
      }
      if (typeof name !== 'string' || name === 'then') return undefined;
      return (...args: unknown[]) => call(name, args);
    },
  });
}
