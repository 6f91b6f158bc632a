// A long song has thousands of lines, of which a screenful shows: the overlay and the gutter draw only the lines
// near the view, with the height of the others kept, so that a keystroke lays out and paints a screenful.
import { useLayoutEffect, useState, type RefObject } from 'react';

export interface LineWindow {
  first: number;
  /** Exclusive. */
  end: number;
  /** The height of the lines before `first` and after `end - 1`. */
  above: number;
  below: number;
}

/**
 * Lines within one view height above and below the view. `rowHeights` are the measured heights while lines wrap
 * (a line not measured yet counts as one row); with no view height known every line is drawn.
 */
export function lineWindow(
  count: number,
  rowHeights: readonly number[] | null | undefined,
  lineBox: number,
  scrollTop: number,
  viewHeight: number | null,
): LineWindow {
  if (viewHeight === null || viewHeight <= 0 || !(lineBox > 0))
    return { first: 0, end: count, above: 0, below: 0 };
  const from = scrollTop - viewHeight;
  const to = scrollTop + 2 * viewHeight;
  let top = 0;
  let first = count;
  let above = 0;
  let end = count;
  for (let i = 0; i < count; i += 1) {
    const height = rowHeights?.[i] ?? lineBox;
    if (first === count && top + height > from) {
      first = i;
      above = top;
    }
    if (top >= to) {
      end = i;
      break;
    }
    top += height;
  }
  if (first === count) return { first: count, end: count, above: top, below: 0 };
  let below = 0;
  for (let i = end; i < count; i += 1) below += rowHeights?.[i] ?? lineBox;
  return { first, end, above, below };
}

/** The element's inner height, kept up to date; null until measured (and where nothing is laid out). */
export function useViewHeight(ref: RefObject<HTMLElement | null>): number | null {
  const [height, setHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    const read = () => setHeight(element.clientHeight > 0 ? element.clientHeight : null);
    // The first height is known only once the element is laid out, after the render that made it.
    read();
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return height;
}
