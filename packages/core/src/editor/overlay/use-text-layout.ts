// What the gutter and the overlay need of the text area's layout: each line's rendered height while lines wrap,
// and the width of its vertical scroll bar. Measured once the frame that shows a change is out, and again on
// resizes and on any change of the font (its face, size or spacing, or a face that has just loaded), so that
// typing never waits for it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

import { LineMirror } from '../line-mirror';

export interface TextLayout {
  /** Null while not measured or not wanted. */
  rowHeights: readonly number[] | null;
  scrollbarWidth: number;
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
    font = '',
  }: {
    text: string;
    measureRows: boolean;
    active: boolean;
    /** Whatever names the text area's font: a change lays the lines out anew. */
    font?: string;
  },
): TextLayout {
  const [layout, setLayout] = useState<TextLayout>({ rowHeights: null, scrollbarWidth: 0 });
  const mirror = useRef<LineMirror | null>(null);
  useEffect(
    () => () => {
      mirror.current?.dispose();
      mirror.current = null;
    },
    [],
  );

  const measure = useCallback(() => {
    const area = areaRef.current;
    if (area === null) return;
    const styles = area.ownerDocument.defaultView?.getComputedStyle(area);
    const borders = styles
      ? parseFloat(styles.borderLeftWidth) + parseFloat(styles.borderRightWidth) || 0
      : 0;
    const scrollbarWidth = Math.max(0, area.offsetWidth - area.clientWidth - borders);
    let rowHeights: number[] | null = null;
    if (measureRows) {
      try {
        mirror.current ??= new LineMirror(area.ownerDocument);
        rowHeights = mirror.current.lineHeights(area);
      } catch {
        rowHeights = null;
      }
    }
    setLayout((previous) =>
      previous.scrollbarWidth === scrollbarWidth && sameHeights(previous.rowHeights, rowHeights)
        ? previous
        : { rowHeights, scrollbarWidth },
    );
  }, [areaRef, measureRows]);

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
  }, [active, text, measureRows, font, schedule]);

  useEffect(() => {
    const fonts = areaRef.current?.ownerDocument.fonts;
    if (!active || !fonts || typeof fonts.addEventListener !== 'function') return undefined;
    const onLoaded = () => schedule();
    fonts.addEventListener('loadingdone', onLoaded);
    return () => fonts.removeEventListener('loadingdone', onLoaded);
  }, [active, areaRef, schedule]);

  useEffect(() => {
    const area = areaRef.current;
    if (!active || area === null || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => schedule());
    observer.observe(area);
    return () => observer.disconnect();
  }, [active, areaRef, schedule]);

  return active ? layout : { rowHeights: null, scrollbarWidth: 0 };
}
