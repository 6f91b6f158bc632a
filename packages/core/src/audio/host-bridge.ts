// The page's door to the desktop host: command calls and event subscriptions, given by a provider so that the
// desktop shell supplies the framework's bridge and tests a scripted one.
import { createContext, createElement, useContext, type ReactNode } from 'react';

export interface HostEvent<T = unknown> {
  payload: T;
}

export type Unlisten = () => Promise<void> | void;

export interface HostBridge {
  /** Rejects with the command's error text as a plain string. */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
}

const HostBridgeContext = createContext<HostBridge | null>(null);

/** The text of a host command's refusal: the host answers a text; a script error is an Error. */
export function rejectionText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function HostBridgeProvider({ bridge, children }: { bridge: HostBridge; children?: ReactNode }) {
  return createElement(HostBridgeContext.Provider, { value: bridge }, children);
}

export function useHostBridge(): HostBridge {
  const bridge = useContext(HostBridgeContext);
  if (bridge === null) throw new Error('useHostBridge must be used within a HostBridgeProvider');
  return bridge;
}

/** Whether a bridge is provided, for views that also run outside the desktop host. */
export function useOptionalHostBridge(): HostBridge | null {
  return useContext(HostBridgeContext);
}

export interface RecordedInvoke {
  command: string;
  args: Record<string, unknown> | undefined;
}

/** A scripted answer: a value, a rejection text, or a function of the arguments giving either. */
export type ScriptedAnswer =
  { value: unknown } | { reject: string } | ((args: Record<string, unknown> | undefined) => unknown);

/**
 * A bridge for tests: records every invoke, answers from a script (null when nothing is scripted, as the host's
 * commands answer on success), and delivers events to the handlers that are listening.
 */
export class FakeHostBridge implements HostBridge {
  readonly invokes: RecordedInvoke[] = [];
  private readonly script = new Map<string, ScriptedAnswer[]>();
  private readonly listeners = new Map<string, Set<(event: HostEvent) => void>>();

  /** Queues answers for a command; the last one repeats once the others are used up. */
  answer(command: string, ...answers: ScriptedAnswer[]): this {
    this.script.set(command, [...(this.script.get(command) ?? []), ...answers]);
    return this;
  }

  /** Drops what was queued for a command and queues these answers instead. */
  replaceAnswers(command: string, ...answers: ScriptedAnswer[]): this {
    this.script.delete(command);
    return this.answer(command, ...answers);
  }

  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
    this.invokes.push({ command, args });
    const queue = this.script.get(command);
    const next = queue === undefined ? undefined : queue.length > 1 ? queue.shift() : queue[0];
    try {
      if (next === undefined) return Promise.resolve(null as T);
      if (typeof next === 'function') return Promise.resolve(next(args)).then((v) => v as T);
      if ('reject' in next) return Promise.reject(next.reject);
      return Promise.resolve(next.value as T);
    } catch (error) {
      return Promise.reject(rejectionText(error));
    }
  }

  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
    const wrapped = handler as (event: HostEvent) => void;
    const set = this.listeners.get(event) ?? new Set();
    set.add(wrapped);
    this.listeners.set(event, set);
    return Promise.resolve(() => {
      set.delete(wrapped);
    });
  }

  /** Delivers one payload to every current listener of the event. */
  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ payload });
  }

  /** Delivers recorded payloads in order, as the host would. */
  replay(event: string, payloads: readonly unknown[]): void {
    for (const payload of payloads) this.emit(event, payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commands(): string[] {
    return this.invokes.map((i) => i.command);
  }
}
