import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';

import { useDialogFocusTrap } from './useDialogFocusTrap';
import './dialogs.css';

export interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
  /** A notice with one button. */
  acknowledge?: boolean;
  /** While the confirmed operation runs, nothing in the dialog answers. */
  confirming?: boolean;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmDialog({
  title,
  message,
  confirmLabel = 'Confirm',
  cancelLabel = 'Cancel',
  danger = false,
  acknowledge = false,
  confirming = false,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const trapRef = useDialogFocusTrap<HTMLDivElement>({ open: true });
  const confirmRef = useRef<HTMLButtonElement | null>(null);
  const latest = useRef({ confirming, onCancel });
  useLayoutEffect(() => {
    latest.current = { confirming, onCancel };
  });

  useLayoutEffect(() => {
    confirmRef.current?.focus();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || latest.current.confirming) return;
      event.preventDefault();
      latest.current.onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      className="confirm-dialog-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget && !confirming) onCancel();
      }}
    >
      <div
        ref={trapRef}
        className="confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
      >
        <div className="confirm-dialog-header">
          <h2 className="confirm-dialog-title">{title}</h2>
          <button
            type="button"
            className="confirm-dialog-close"
            aria-label={acknowledge ? 'Close' : cancelLabel}
            disabled={confirming}
            onClick={onCancel}
          >
            <X size={18} />
          </button>
        </div>
        <p className="confirm-dialog-body">{message}</p>
        <div className="confirm-dialog-footer">
          {!acknowledge && (
            <button
              type="button"
              className="confirm-dialog-btn confirm-dialog-ghost"
              disabled={confirming}
              onClick={onCancel}
            >
              {cancelLabel}
            </button>
          )}
          <button
            ref={confirmRef}
            type="button"
            className={`confirm-dialog-btn ${danger ? 'confirm-dialog-danger' : 'confirm-dialog-primary'}`}
            disabled={confirming}
            onClick={onConfirm}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
