// The focus behaviour every modal dialog of the page shares: focus moves in, Tab stays inside, Escape closes and
// the focus goes back to where it was.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

const FOCUSABLE = 'button, input, select, textarea, [href], [tabindex]';

// The open dialogs, innermost last: only the innermost answers Tab and Escape, so a confirmation opened from
// inside a dialog keeps the keys to itself.
const openTraps: object[] = [];

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !el.hasAttribute('disabled') && el.getAttribute('tabindex') !== '-1',
  );
}

export interface FocusTrapOptions {
  open: boolean;
  onEscape?: () => void;
  escapeDisabled?: boolean;
}

export function useDialogFocusTrap<T extends HTMLElement = HTMLDivElement>({
  open,
  onEscape,
  escapeDisabled = false,
}: FocusTrapOptions): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  // Taken at the first render, before an autofocused element inside the dialog moves the focus; a dialog that
  // stays mounted and opens again takes it when it opens.
  const [focusAtMount] = useState(() =>
    open && typeof document !== 'undefined' ? document.activeElement : null,
  );
  const usedMountFocus = useRef(false);
  const trapToken = useRef<object | null>(null);
  const latest = useRef({ onEscape, escapeDisabled });
  useLayoutEffect(() => {
    latest.current = { onEscape, escapeDisabled };
  });

  useLayoutEffect(() => {
    if (!open) return undefined;
    const back = !usedMountFocus.current && focusAtMount ? focusAtMount : document.activeElement;
    usedMountFocus.current = true;
    const token = {};
    openTraps.push(token);
    trapToken.current = token;
    const container = ref.current;
    if (container && !container.contains(document.activeElement)) {
      (focusableIn(container)[0] ?? container).focus();
    }
    return () => {
      openTraps.splice(openTraps.indexOf(token), 1);
      if (back instanceof HTMLElement) {
        queueMicrotask(() => {
          if (back.isConnected) back.focus();
        });
      }
    };
  }, [open, focusAtMount]);

  useEffect(() => {
    if (!open) return undefined;
    const onKey = (event: KeyboardEvent) => {
      const container = ref.current;
      if (!container || openTraps.at(-1) !== trapToken.current) return;
      if (event.key === 'Escape') {
        const { onEscape: escape, escapeDisabled: disabled } = latest.current;
        if (disabled || !escape) return;
        event.preventDefault();
        escape();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusableIn(container);
      const active = document.activeElement;
      if (items.length === 0) {
        event.preventDefault();
        container.focus();
        return;
      }
      const first = items[0]!;
      const last = items[items.length - 1]!;
      if (!container.contains(active) || active === container) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      } else if (event.shiftKey && active === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  return ref;
}
