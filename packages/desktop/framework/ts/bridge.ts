// The host's side of the page: the bridge script the desktop host injects into the main window's top frame
// before any page script runs. Outside the host (a plain browser, tests) there is none.

/** What the injected bridge offers the page. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Delivers the payloads of one host event to `handler`; returns the function that stops it. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __VERSARI_IPC__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = window.__VERSARI_IPC__;
  return bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function'
    ? bridge
    : undefined;
}

/** Whether the page runs inside the desktop host. */
export function isInHost(): boolean {
  return hostBridge() !== undefined;
}
