// The caret line's bar behind the text, and typewriter mode, which keeps the caret line in the middle of the view.
// Both follow the real caret of the text area, so they listen to its own events rather than to React state.
import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

import { LineMirror } from './line-mirror';

/** The line-number gutter's width at the usual sizes; the bar starts at its right edge. */
export const GUTTER_WIDTH = 52;

/** The editor font size at which the gutter has its usual width. */
const GUTTER_FONT_SIZE = 16;

/**
 * The gutter's width at an editor font size: the usual width up to the default size, and in proportion above it,
 * so that a three-digit number or a mark such as "PC2" still fits at the largest size.
 */
export function gutterWidth(fontSize: number): number {
  return Math.max(GUTTER_WIDTH, Math.ceil((fontSize * GUTTER_WIDTH) / GUTTER_FONT_SIZE));
}

/** The longest the bar waits for an idle moment while the page stays busy. */
const IDLE_TIMEOUT_MS = 100;

export interface CaretLineOptions {
  /** The text as rendered: every change repositions. */
  text: string;
  highlight: boolean;
  typewriter: boolean;
  /** Names whatever the text area's layout styles depend on (font, size, wrapping): its style is read on a change. */
  styleKey?: string;
}

/** Where the view scrolls to in typewriter mode: the caret line in the middle, never above the top. */
export function typewriterScrollTop(caretTop: number, scrollTop: number, visibleHeight: number): number {
  return Math.max(0, caretTop + scrollTop - visibleHeight / 2);
}

export function useCaretLine(
  areaRef: RefObject<HTMLTextAreaElement | null>,
  barRef: RefObject<HTMLElement | null>,
  { text, highlight, typewriter, styleKey }: CaretLineOptions,
): void {
  const mirror = useRef<LineMirror | null>(null);
  useEffect(
    () => () => {
      mirror.current?.dispose();
      mirror.current = null;
    },
    [],
  );

  const measure = useCallback((area: HTMLTextAreaElement) => {
    try {
      mirror.current ??= new LineMirror(area.ownerDocument);
      return mirror.current.caretLine(area, area.selectionStart, styleKey);
    } catch {
      return null;
    }
  }, [styleKey]);

  const drawBar = useCallback(() => {
    const area = areaRef.current;
    const bar = barRef.current;
    if (area === null || bar === null || !highlight) return;
    const line = measure(area);
    if (line === null) {
      bar.style.visibility = 'hidden';
      return;
    }
    // Moved on its own compositing layer, so the text above it is not painted again on every caret move.
    bar.style.transform = `translateY(${line.top}px)`;
    bar.style.height = `${line.height}px`;
    bar.style.visibility = 'visible';
  }, [areaRef, barRef, highlight, measure]);

  // The bar is drawn once the frame that shows a keystroke is out and the page is idle, once for all the caret's
  // events of that keystroke, so that it never delays the text itself; it follows the caret a frame or so later.
  const latestDraw = useRef(drawBar);
  useLayoutEffect(() => {
    latestDraw.current = drawBar;
  });
  const scheduled = useRef<(() => void) | null>(null);
  const scheduleBar = useCallback(() => {
    if (scheduled.current !== null) return;
    const view = areaRef.current?.ownerDocument.defaultView ?? window;
    let cancel = () => {};
    const draw = () => {
      scheduled.current = null;
      latestDraw.current();
    };
    const frame = view.requestAnimationFrame(() => {
      if (typeof view.requestIdleCallback === 'function') {
        const idle = view.requestIdleCallback(draw, { timeout: IDLE_TIMEOUT_MS });
        cancel = () => view.cancelIdleCallback(idle);
      } else {
        const timer = view.setTimeout(draw, 0);
        cancel = () => view.clearTimeout(timer);
      }
    });
    cancel = () => view.cancelAnimationFrame(frame);
    scheduled.current = () => cancel();
  }, [areaRef]);
  useEffect(
    () => () => {
      scheduled.current?.();
      scheduled.current = null;
    },
    [],
  );

  /** `follow`: the caret or the text moved, so typewriter mode scrolls; a plain scroll or resize only redraws. */
  const place = useCallback(
    (follow: boolean) => {
      const area = areaRef.current;
      if (area === null) return;
      if (typewriter && follow) {
        const line = measure(area);
        // At once, in the same frame as the text, without the smooth scrolling a style sheet may ask for.
        if (line !== null)
          area.scrollTo({
            top: typewriterScrollTop(line.top, area.scrollTop, area.clientHeight),
            behavior: 'instant',
          });
      }
      if (highlight) scheduleBar();
    },
    [areaRef, highlight, typewriter, measure, scheduleBar],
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
