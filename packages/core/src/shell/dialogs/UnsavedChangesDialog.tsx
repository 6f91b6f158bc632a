import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';

import { focusableIn } from './useDialogFocusTrap';
import type { UnsavedDialogReason } from './useUnsavedChangesGuard';
import './dialogs.css';

export interface UnsavedChangesDialogProps {
  open: boolean;
  reason?: UnsavedDialogReason;
  titleInputId: string;
  songTitle: string;
  isSaving?: boolean;
  saveError?: string | null;
  onSave(): void;
  onDiscard(): void;
  onCancel(): void;
}

export function UnsavedChangesDialog(props: UnsavedChangesDialogProps) {
  return props.open ? <OpenUnsavedChangesDialog {...props} /> : null;
}

function OpenUnsavedChangesDialog({
  reason = 'unsaved',
  titleInputId,
  songTitle,
  isSaving = false,
  saveError = null,
  onSave,
  onDiscard,
  onCancel,
}: UnsavedChangesDialogProps) {
  const dialogRef = useRef<HTMLDivElement | null>(null);
  const primaryRef = useRef<HTMLButtonElement | null>(null);
  const focusTitle = useRef(false);
  const latest = useRef({ isSaving, reason, onCancel });
  useLayoutEffect(() => {
    latest.current = { isSaving, reason, onCancel };
  });

  // Cancelling a blank-title dialog sends the writer to the title field.
  const cancel = () => {
    if (latest.current.reason === 'blankTitle') focusTitle.current = true;
    latest.current.onCancel();
  };
  const cancelRef = useRef(cancel);
  useLayoutEffect(() => {
    cancelRef.current = cancel;
  });

  useLayoutEffect(() => {
    const remembered = document.activeElement;
    primaryRef.current?.focus();
    return () => {
      const toTitle = focusTitle.current;
      queueMicrotask(() => {
        const title = toTitle ? document.getElementById(titleInputId) : null;
        if (title) title.focus();
        else if (remembered instanceof HTMLElement && remembered.isConnected) remembered.focus();
      });
    };
  }, [titleInputId]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        if (latest.current.isSaving) return;
        event.preventDefault();
        cancelRef.current();
        return;
      }
      if (event.key !== 'Tab' || !dialogRef.current) return;
      const items = focusableIn(dialogRef.current);
      if (items.length === 0) return;
      const first = items[0]!;
      const last = items[items.length - 1]!;
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const shownTitle = songTitle.trim() === '' ? 'Untitled Song' : songTitle.trim();
  const saveLabel = isSaving ? 'Saving…' : saveError ? 'Retry save' : 'Save';

  return (
    <div
      className="unsaved-changes-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget && !isSaving) cancel();
      }}
    >
      <div
        ref={dialogRef}
        className="unsaved-changes-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unsaved-changes-title"
        aria-describedby="unsaved-changes-body"
      >
        <div className="unsaved-changes-header">
          <h2 id="unsaved-changes-title" className="unsaved-changes-title">
            {reason === 'blankTitle' ? 'This song needs a title' : 'Unsaved changes'}
          </h2>
          <button
            type="button"
            className="unsaved-changes-close"
            aria-label="Cancel"
            disabled={isSaving}
            onClick={cancel}
          >
            <X size={18} />
          </button>
        </div>
        <p id="unsaved-changes-body" className="unsaved-changes-body">
          {reason === 'blankTitle' ? (
            "A song can't be saved without a title. Enter a title to keep your changes, or discard them."
          ) : (
            <>
              You have unsaved changes to <strong>«{shownTitle}»</strong>. Save before continuing?
            </>
          )}
        </p>
        {saveError && (
          <div className="unsaved-changes-error" role="alert">
            Save failed: {saveError}. Try again, discard your changes, or cancel.
          </div>
        )}
        <div className="unsaved-changes-footer">
          {reason === 'blankTitle' ? (
            <>
              <button
                type="button"
                className="unsaved-changes-btn unsaved-changes-btn-danger"
                disabled={isSaving}
                onClick={onDiscard}
              >
                Discard changes
              </button>
              <button
                ref={primaryRef}
                type="button"
                className="unsaved-changes-btn unsaved-changes-btn-primary"
                disabled={isSaving}
                onClick={cancel}
              >
                Enter title
              </button>
            </>
          ) : (
            <>
              <button
                type="button"
                className="unsaved-changes-btn unsaved-changes-btn-ghost"
                disabled={isSaving}
                onClick={cancel}
              >
                Cancel
              </button>
              <button
                type="button"
                className="unsaved-changes-btn unsaved-changes-btn-danger"
                disabled={isSaving}
                onClick={onDiscard}
              >
                Discard
              </button>
              <button
                ref={primaryRef}
                type="button"
                className="unsaved-changes-btn unsaved-changes-btn-primary"
                disabled={isSaving}
                onClick={onSave}
              >
                {saveLabel}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
