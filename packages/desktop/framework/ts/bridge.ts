// The host's side of the page: the bridge script the desktop host injects into the main window's top frame
// before any page script runs. Outside the host (a plain browser, tests) there is none.

/** What the injected bridge offers the page. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

/** Name of the DOM event through which the host delivers its events to the page. */
export const HOST_EVENT = 'versari:event';

/** The detail of a {@link HOST_EVENT}: the event's name and its JSON payload. */
export interface HostEventDetail {
  event: string;
  payload: unknown;
}

declare global {
  interface Window {
    __VERSARI_IPC__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = window.__VERSARI_IPC__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

/** Whether the page runs inside the desktop host. */
export function isInHost(): boolean {
  return hostBridge() !== undefined;
}
