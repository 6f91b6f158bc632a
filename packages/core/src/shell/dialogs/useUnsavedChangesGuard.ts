// Every way of leaving the song in the editor runs through here: it passes, saves first, or asks.

import { useCallback, useLayoutEffect, useRef, useState } from 'react';

import { isTitleRequiredError } from './title-required';

export type UnsavedDialogReason = 'unsaved' | 'blankTitle';

export interface GuardOptions {
  isDirty: boolean;
  titleBlank: boolean;
  songTitle: string;
  autoSaveEnabled: boolean;
  confirmBeforeDiscard: boolean;
  doSave: () => Promise<void>;
}

export type GuardedAction = () => void | Promise<void>;

export interface GuardState {
  isDialogOpen: boolean;
  reason: UnsavedDialogReason;
  pendingTitle: string;
  saveError: string | null;
  saveAndProceed(): Promise<void>;
  discardAndProceed(): void;
  cancel(): void;
}

export function saveErrorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return 'Save failed';
}

interface DialogFields {
  isDialogOpen: boolean;
  reason: UnsavedDialogReason;
  pendingTitle: string;
  saveError: string | null;
}

const CLOSED: DialogFields = { isDialogOpen: false, reason: 'unsaved', pendingTitle: '', saveError: null };

export function useUnsavedChangesGuard(options: GuardOptions): {
  state: GuardState;
  guardAction(action: GuardedAction): Promise<void>;
} {
  // Read at every call: a close request or a timer calling later sees the current editor state.
  const optionsRef = useRef(options);
  useLayoutEffect(() => {
    optionsRef.current = options;
  });
  const pending = useRef<GuardedAction | null>(null);
  const [fields, setFields] = useState<DialogFields>(CLOSED);

  const ask = useCallback((action: GuardedAction, reason: UnsavedDialogReason, saveError: string | null) => {
    pending.current = action;
    setFields({ isDialogOpen: true, reason, pendingTitle: optionsRef.current.songTitle, saveError });
  }, []);

  const guardAction = useCallback(
    async (action: GuardedAction) => {
      const current = optionsRef.current;
      if (!current.isDirty) {
        await action();
        return;
      }
      if (current.titleBlank) {
        ask(action, 'blankTitle', null);
        return;
      }
      if (current.autoSaveEnabled) {
        try {
          await current.doSave();
        } catch (error) {
          if (isTitleRequiredError(error)) {
            ask(action, 'blankTitle', null);
          } else {
            console.error('[useUnsavedChangesGuard] flush-before-exit save failed:', error);
            ask(action, 'unsaved', saveErrorText(error));
          }
          return;
        }
        await action();
        return;
      }
      if (!current.confirmBeforeDiscard) {
        await action();
        return;
      }
      ask(action, 'unsaved', null);
    },
    [ask],
  );

  const saveAndProceed = useCallback(async () => {
    setFields((f) => ({ ...f, saveError: null }));
    try {
      await optionsRef.current.doSave();
    } catch (error) {
      setFields((f) => ({ ...f, saveError: saveErrorText(error) }));
      return;
    }
    const action = pending.current;
    pending.current = null;
    setFields(CLOSED);
    await action?.();
  }, []);

  const discardAndProceed = useCallback(() => {
    const action = pending.current;
    pending.current = null;
    setFields(CLOSED);
    if (!action) return;
    // Not awaited, but never left unhandled: a failing action is logged.
    Promise.resolve()
      .then(action)
      .catch((error: unknown) =>
        console.error('[useUnsavedChangesGuard] action after discard failed:', error),
      );
  }, []);

  const cancel = useCallback(() => {
    pending.current = null;
    setFields(CLOSED);
  }, []);

  return { state: { ...fields, saveAndProceed, discardAndProceed, cancel }, guardAction };
}
