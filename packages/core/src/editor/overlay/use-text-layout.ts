// What the gutter and the overlay need of the text area's layout: each line's rendered height while lines wrap,
// and the width of its vertical scroll bar. Measured once the frame that shows a change is out, and again on
// resizes and on any change of the font (its face, size or spacing, or a face that has just loaded), so that
// typing never waits for it. A keystroke measures only the copy of its lines: the text area's own size and style
// are read when it resizes or its style changes, as reading them lays the whole page out.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

import { LineMirror } from '../line-mirror';

export interface TextLayout {
  /** Null while not measured or not wanted. */
  rowHeights: readonly number[] | null;
  scrollbarWidth: number;
  /** One unwrapped line's height as laid out (the engine rounds font size x line height); null while not measured. */
  lineBox: number | null;
}

const sameHeights = (a: readonly number[] | null, b: readonly number[] | null) =>
  a === b ||
  (a !== null && b !== null && a.length === b.length && a.every((h, i) => Math.abs(h - b[i]!) < 0.01));

export function useTextLayout(
  areaRef: RefObject<HTMLTextAreaElement | null>,
  {
    text,
    measureRows,
    active,
    font,
  }: {
    text: string;
    measureRows: boolean;
    active: boolean;
    /** Whatever names the text area's font and layout styles: a change reads its style and lays the lines out anew. */
    font?: string;
  },
): TextLayout {
  const [layout, setLayout] = useState<TextLayout>({ rowHeights: null, scrollbarWidth: 0, lineBox: null });
  const mirror = useRef<LineMirror | null>(null);
  useEffect(
    () => () => {
      mirror.current?.dispose();
      mirror.current = null;
    },
    [],
  );

  /** Read only when the text area's size or style may have changed, never on a keystroke: it lays the page out. */
  const scrollbar = useRef<number | null>(null);
  const row = useRef<number | null>(null);
  const measure = useCallback(() => {
    const area = areaRef.current;
    if (area === null) return;
    if (scrollbar.current === null) {
      const styles = area.ownerDocument.defaultView?.getComputedStyle(area);
      const borders = styles
        ? parseFloat(styles.borderLeftWidth) + parseFloat(styles.borderRightWidth) || 0
        : 0;
      scrollbar.current = Math.max(0, area.offsetWidth - area.clientWidth - borders);
    }
    const scrollbarWidth = scrollbar.current;
    let rowHeights: number[] | null = null;
    try {
      mirror.current ??= new LineMirror(area.ownerDocument);
      // Like the scroll bar, measured only when the style may have changed.
      row.current ??= mirror.current.rowHeight(area, font);
      if (measureRows) rowHeights = mirror.current.lineHeights(area, font);
    } catch {
      rowHeights = null;
    }
    const lineBox = row.current;
    setLayout((previous) =>
      previous.scrollbarWidth === scrollbarWidth &&
      previous.lineBox === lineBox &&
      sameHeights(previous.rowHeights, rowHeights)
        ? previous
        : { rowHeights, scrollbarWidth, lineBox },
    );
  }, [areaRef, measureRows, font]);

  const latest = useRef(measure);
  useLayoutEffect(() => {
    latest.current = measure;
  });
  const pending = useRef<(() => void) | null>(null);
  const schedule = useCallback(() => {
    if (pending.current !== null) return;
    const view = areaRef.current?.ownerDocument.defaultView ?? window;
    let cancel = () => {};
    const run = () => {
      pending.current = null;
      latest.current();
    };
    const frame = view.requestAnimationFrame(() => {
      const timer = view.setTimeout(run, 0);
      cancel = () => view.clearTimeout(timer);
    });
    cancel = () => view.cancelAnimationFrame(frame);
    pending.current = () => cancel();
  }, [areaRef]);
  useEffect(
    () => () => {
      pending.current?.();
      pending.current = null;
    },
    [],
  );

  useEffect(() => {
    if (active) schedule();
  }, [active, text, schedule]);
  useEffect(() => {
    scrollbar.current = null;
    row.current = null;
    if (active) schedule();
  }, [active, measureRows, font, schedule]);

  useEffect(() => {
    const fonts = areaRef.current?.ownerDocument.fonts;
    if (!active || !fonts || typeof fonts.addEventListener !== 'function') return undefined;
    const onLoaded = () => {
      scrollbar.current = null;
      row.current = null;
      mirror.current?.invalidateStyle();
      schedule();
    };
    fonts.addEventListener('loadingdone', onLoaded);
    return () => fonts.removeEventListener('loadingdone', onLoaded);
  }, [active, areaRef, schedule]);

  useEffect(() => {
    const area = areaRef.current;
    if (!active || area === null || typeof ResizeObserver === 'undefined') return undefined;
    // A scroll bar that comes or goes changes the content box too.
    const observer = new ResizeObserver(() => {
      scrollbar.current = null;
      schedule();
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, [active, areaRef, schedule]);

  return active ? layout : { rowHeights: null, scrollbarWidth: 0, lineBox: null };
}
