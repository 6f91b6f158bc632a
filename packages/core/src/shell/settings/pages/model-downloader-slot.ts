// The speech-model manager shown at the end of the Recording & Audio page under "Local Whisper Models". The
// model manager registers its component here at start; until one is registered the page has no such row.
import { useSyncExternalStore, type ComponentType } from 'react';

export type ModelDownloaderComponent = ComponentType<Record<string, never>>;

let registered: ModelDownloaderComponent | null = null;
const listeners = new Set<() => void>();

function changed(next: ModelDownloaderComponent | null) {
  registered = next;
  for (const listener of [...listeners]) listener();
}

/** Shows `component` on the Recording & Audio page; returns the function that takes it away again. */
export function registerModelDownloader(component: ModelDownloaderComponent): () => void {
  changed(component);
  return () => {
    if (registered === component) changed(null);
  };
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
const snapshot = () => registered;

/** The registered model manager, or null; re-renders the caller when it is registered or taken away. */
export function useModelDownloader(): ModelDownloaderComponent | null {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
