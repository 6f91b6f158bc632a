// Holds the window's close while the editor has changes that a save or a question must settle first.
import { useEffect, useLayoutEffect, useRef } from 'react';

import type { GuardedAction } from '@versari/core/shell/dialogs/index.ts';

import { loadAppWindow } from '../app-window';

export interface CloseGuardState {
  dirty: boolean;
  titleBlank: boolean;
  autoSave: boolean;
  confirmBeforeDiscard: boolean;
}

export function useWindowCloseGuard(
  state: CloseGuardState,
  guardAction: (action: GuardedAction) => Promise<void>,
  load: typeof loadAppWindow = loadAppWindow,
): void {
  // Read when a request arrives, never as captured at subscription time.
  const latest = useRef({ state, guardAction });
  useLayoutEffect(() => {
    latest.current = { state, guardAction };
  });
  const loader = useRef(load);

  useEffect(() => {
    let unmounted = false;
    let unlisten: (() => void) | null = null;
    void (async () => {
      try {
        const appWindow = await loader.current();
        if (!appWindow || unmounted) return;
        const stop = await appWindow.onCloseRequest((event) => {
          const { state: s, guardAction: guard } = latest.current;
          if (!s.dirty || !(s.titleBlank || s.autoSave || s.confirmBeforeDiscard)) return;
          event.preventDefault();
          void guard(() => appWindow.destroy());
        });
        if (unmounted) stop();
        else unlisten = stop;
      } catch {
        // A plain browser, or a framework without windows: no guard.
      }
    })();
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);
}
