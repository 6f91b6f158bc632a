// Holds the window's close while the editor has changes, or the recorders unsaved takes, that a save or a
// question must settle first, and gives what waits to be sent a short time before the window goes.
import { useEffect, useLayoutEffect, useRef } from 'react';

import type { GuardedAction } from '@versari/core/shell/dialogs/index.ts';

import { loadAppWindow } from '../app-window';

export interface CloseGuardState {
  dirty: boolean;
  titleBlank: boolean;
  autoSave: boolean;
  confirmBeforeDiscard: boolean;
  /** Takes held only in the page, which a close would lose. */
  unsavedTakes?: number;
  /** Asked first when there are such takes; the window stays unless it resolves true. */
  confirmLosingTakes?: (count: number) => Promise<boolean>;
}

/**
 * `beforeClose` runs after any save and before the window goes; it must settle by itself within a short, bounded
 * time and never reject.
 */
export function useWindowCloseGuard(
  state: CloseGuardState,
  guardAction: (action: GuardedAction) => Promise<void>,
  beforeClose: () => Promise<void> = async () => {},
  load: typeof loadAppWindow = loadAppWindow,
): void {
  // Read when a request arrives, never as captured at subscription time.
  const latest = useRef({ state, guardAction, beforeClose });
  useLayoutEffect(() => {
    latest.current = { state, guardAction, beforeClose };
  });
  const loader = useRef(load);

  useEffect(() => {
    let unmounted = false;
    let unlisten: (() => void) | null = null;
    void (async () => {
      try {
        const appWindow = await loader.current();
        if (!appWindow || unmounted) return;
        const closeNow = async () => {
          await latest.current.beforeClose();
          await appWindow.destroy();
        };
        const needsLyricsGuard = (s: CloseGuardState) =>
          s.dirty && (s.titleBlank || s.autoSave || s.confirmBeforeDiscard);
        const stop = await appWindow.onCloseRequest(async (event) => {
          const { state: s, guardAction: guard, beforeClose: last } = latest.current;
          const takes = s.unsavedTakes ?? 0;
          if (takes > 0 && s.confirmLosingTakes) {
            const ask = s.confirmLosingTakes;
            event.preventDefault();
            void (async () => {
              if (!(await ask(takes))) return;
              const now = latest.current;
              if (needsLyricsGuard(now.state)) await now.guardAction(closeNow);
              else await closeNow();
            })().catch((error: unknown) => console.error('Closing the window failed:', error));
            return;
          }
          // Nothing to settle: the window goes once the handler is done.
          if (!needsLyricsGuard(s)) {
            await last();
            return;
          }
          event.preventDefault();
          void guard(closeNow);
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
