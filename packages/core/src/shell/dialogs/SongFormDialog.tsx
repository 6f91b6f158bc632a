// The frame the dialogs that name a song share: a backdrop, a titled box with a close button, the focus kept
// inside and put on the song's title field, Escape and a click on the backdrop cancelling, Cancel and a submit
// button at the foot. What the form asks besides the title comes in as children.
import { X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, type FormEvent, type ReactNode } from 'react';

import { useDialogFocusTrap } from './useDialogFocusTrap';
import './dialogs.css';

export interface SongFormDialogProps {
  /** Id of the heading the dialog is labelled by. */
  headingId: string;
  heading: string;
  title: string;
  onTitleChange(title: string): void;
  titleMaxLength?: number;
  titleTestId?: string;
  /** Select the title on opening, so typing replaces it. */
  selectTitle?: boolean;
  submitLabel: string;
  submitDisabled: boolean;
  submitTestId?: string;
  onSubmit(): void;
  onCancel(): void;
  children?: ReactNode;
}

export function SongFormDialog({
  headingId,
  heading,
  title,
  onTitleChange,
  titleMaxLength,
  titleTestId,
  selectTitle = false,
  submitLabel,
  submitDisabled,
  submitTestId,
  onSubmit,
  onCancel,
  children,
}: SongFormDialogProps) {
  const trapRef = useDialogFocusTrap<HTMLDivElement>({ open: true });
  const titleRef = useRef<HTMLInputElement | null>(null);
  const latestCancel = useRef(onCancel);
  useLayoutEffect(() => {
    latestCancel.current = onCancel;
  });

  const selectOnOpen = useRef(selectTitle);
  useLayoutEffect(() => {
    titleRef.current?.focus();
    if (selectOnOpen.current) titleRef.current?.select();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      latestCancel.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };

  return (
    <div
      className="csd-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div ref={trapRef} className="csd-dialog" role="dialog" aria-modal="true" aria-labelledby={headingId}>
        <form onSubmit={submit}>
          <div className="csd-header">
            <h2 id={headingId}>{heading}</h2>
            <button type="button" className="csd-close" aria-label="Cancel" onClick={onCancel}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <label className="csd-field">
            <span>Title</span>
            <input
              ref={titleRef}
              type="text"
              value={title}
              maxLength={titleMaxLength}
              data-testid={titleTestId}
              onChange={(event) => onTitleChange(event.target.value)}
            />
          </label>
          {children}
          <div className="csd-footer">
            <button type="button" onClick={onCancel}>
              Cancel
            </button>
            <button type="submit" className="primary" disabled={submitDisabled} data-testid={submitTestId}>
              {submitLabel}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
