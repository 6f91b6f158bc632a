// The frame every dialog of the projects view shares: a backdrop, a titled modal box with a close button,
// the focus kept inside, Escape and a click on the backdrop cancelling unless a request runs.
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

import { useDialogFocusTrap } from '../shell/dialogs/useDialogFocusTrap';

export interface ModalProps {
  /** Class prefix of the dialog's look, e.g. "cpd". */
  prefix: string;
  title: ReactNode;
  label: string;
  onCancel(): void;
  /** While a request runs nothing cancels the dialog. */
  busy?: boolean;
  children: ReactNode;
}

export function Modal({ prefix, title, label, onCancel, busy = false, children }: ModalProps) {
  const ref = useDialogFocusTrap<HTMLDivElement>({ open: true, onEscape: onCancel, escapeDisabled: busy });
  return (
    <div
      className={`pp-backdrop ${prefix}-backdrop`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !busy) onCancel();
      }}
    >
      <div
        ref={ref}
        className={`pp-modal ${prefix}-modal`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
      >
        <div className="pp-modal-header">
          <h2 className="pp-modal-title">{title}</h2>
          <button
            type="button"
            className="pp-modal-close"
            aria-label="Close"
            disabled={busy}
            onClick={onCancel}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
