// The caret line's bar behind the text, and typewriter mode, which keeps the caret line in the middle of the view.
// Both follow the real caret of the text area, so they listen to its own events rather than to React state.
import { useCallback, useEffect, useLayoutEffect, type RefObject } from 'react';

import { getCaretCoordinates } from './caret-geometry';

/** The line-number gutter's width; the bar starts at its right edge. */
export const GUTTER_WIDTH = 52;

export interface CaretLineOptions {
  /** The text as rendered: every change repositions. */
  text: string;
  highlight: boolean;
  typewriter: boolean;
}

/** Where the view scrolls to in typewriter mode: the caret line in the middle, never above the top. */
export function typewriterScrollTop(caretTop: number, scrollTop: number, visibleHeight: number): number {
  return Math.max(0, caretTop + scrollTop - visibleHeight / 2);
}

function measure(area: HTMLTextAreaElement) {
  try {
    const caret = getCaretCoordinates(area, area.selectionStart);
    return Number.isFinite(caret.top) && Number.isFinite(caret.height) ? caret : null;
  } catch {
    return null;
  }
}

export function useCaretLine(
  areaRef: RefObject<HTMLTextAreaElement | null>,
  barRef: RefObject<HTMLElement | null>,
  { text, highlight, typewriter }: CaretLineOptions,
): void {
  /** `follow`: the caret or the text moved, so typewriter mode scrolls; a plain scroll or resize only redraws. */
  const place = useCallback(
    (follow: boolean) => {
      const area = areaRef.current;
      const bar = barRef.current;
      if (area === null || (!typewriter && (!highlight || bar === null))) return;
      const caret = measure(area);
      if (caret === null) {
        if (bar !== null) bar.style.visibility = 'hidden';
        return;
      }
      let top = caret.top;
      if (typewriter && follow) {
        const before = area.scrollTop;
        // At once, without the smooth scrolling a style sheet may ask for.
        area.scrollTo({
          top: typewriterScrollTop(caret.top, before, area.clientHeight),
          behavior: 'instant',
        });
        top -= area.scrollTop - before;
      }
      if (highlight && bar !== null) {
        bar.style.top = `${top}px`;
        bar.style.height = `${caret.height}px`;
        bar.style.visibility = 'visible';
      }
    },
    [areaRef, barRef, highlight, typewriter],
  );

  useLayoutEffect(() => place(true), [place, text]);

  useEffect(() => {
    const area = areaRef.current;
    if (area === null) return undefined;
    const follow = () => place(true);
    const redraw = () => place(false);
    const onSelectionChange = () => {
      if (area.ownerDocument.activeElement === area) follow();
    };
    const caretEvents = ['keyup', 'mouseup', 'select', 'focus'] as const;
    for (const name of caretEvents) area.addEventListener(name, follow);
    area.addEventListener('scroll', redraw);
    area.ownerDocument.addEventListener('selectionchange', onSelectionChange);
    // Wrapping changes with the width, and with it every line's top.
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(redraw);
    resize?.observe(area);
    return () => {
      for (const name of caretEvents) area.removeEventListener(name, follow);
      area.removeEventListener('scroll', redraw);
      area.ownerDocument.removeEventListener('selectionchange', onSelectionChange);
      resize?.disconnect();
    };
  }, [areaRef, place]);
}
