import { hostBridge } from './bridge';
import { invoke } from './invoke';

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => void;

// Each handler's way out of the bridge, so that `unlisten(event, handler)` can find it.
const active = new Map<string, Map<EventHandler<unknown>, () => void>>();

/**
 * Listens for a host event ("download-progress", "transcription-event", window events). Resolves with the function
 * that stops listening. Outside the host nothing is ever delivered and the returned function does nothing.
 */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const bridge = hostBridge();
  if (!bridge) return () => {};
  const own = handler as EventHandler<unknown>;
  const stop = bridge.listen(event, (payload) => {
    try {
      own({ event, payload });
    } catch (error) {
      // One failing listener must not keep the event from the others.
      console.error(`Listener of "${event}" failed`, error);
    }
  });
  const handlers = active.get(event) ?? new Map<EventHandler<unknown>, () => void>();
  active.set(event, handlers);
  handlers.set(own, stop);
  try {
    // The host counts listeners: a window with a close-requested listener holds its close for the page.
    await invoke('plugin:event|listen', { event });
  } catch (error) {
    handlers.delete(own);
    stop();
    throw error;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    void unlisten(event, own);
  };
}

/** Stops one handler of `event`; the host is told so that a held close is released with the last listener. */
export async function unlisten<T>(event: string, handler: EventHandler<T>): Promise<void> {
  const handlers = active.get(event);
  const stop = handlers?.get(handler as EventHandler<unknown>);
  if (!handlers || !stop) return;
  handlers.delete(handler as EventHandler<unknown>);
  if (handlers.size === 0) active.delete(event);
  stop();
  if (!hostBridge()) return;
  await invoke('plugin:event|unlisten', { event }).catch(() => undefined);
}
