import { HOST_EVENT, type HostEventDetail, hostBridge } from './bridge';
import { invoke } from './invoke';

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<string, Set<EventHandler<unknown>>>();
let attached = false;

function dispatch(domEvent: Event): void {
  const detail = (domEvent as CustomEvent<HostEventDetail>).detail;
  if (!detail || typeof detail.event !== 'string') return;
  for (const handler of [...(handlers.get(detail.event) ?? [])]) {
    try {
      handler({ event: detail.event, payload: detail.payload });
    } catch (error) {
      // One failing listener must not keep the event from the others.
      console.error(`Listener of "${detail.event}" failed`, error);
    }
  }
}

/**
 * Listens for a host event ("download-progress", "transcription-event", window events). Resolves with the function
 * that stops listening. Outside the host nothing is ever delivered and the returned function does nothing.
 */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  if (!hostBridge()) return () => {};
  if (!attached) {
    window.addEventListener(HOST_EVENT, dispatch);
    attached = true;
  }
  const set = handlers.get(event) ?? new Set<EventHandler<unknown>>();
  handlers.set(event, set);
  const own = handler as EventHandler<unknown>;
  set.add(own);
  try {
    // The host counts listeners: a window with a close-requested listener holds its close for the page.
    await invoke('plugin:event|listen', { event });
  } catch (error) {
    set.delete(own);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    void unlisten(event, own);
  };
}

/** Stops one handler of `event`; the host is told so that a held close is released with the last listener. */
export async function unlisten<T>(event: string, handler: EventHandler<T>): Promise<void> {
  const set = handlers.get(event);
  if (!set || !set.delete(handler as EventHandler<unknown>)) return;
  if (set.size === 0) handlers.delete(event);
  if (!hostBridge()) return;
  await invoke('plugin:event|unlisten', { event }).catch(() => undefined);
}
