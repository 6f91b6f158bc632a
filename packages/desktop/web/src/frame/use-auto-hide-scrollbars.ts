// Auto-hiding scroll bars: the boxes inside the container that the pointer is over, or that scrolled within the
// last second, carry `data-scrollbar-shown`, and the style sheet draws only their scroll bars. An attribute, not
// :hover: a change of :hover alone leaves a styled scroll bar unrepainted (chromium does), and React leaves an
// attribute it does not own alone.
import { useEffect } from 'react';

export const SCROLLBAR_SHOWN = 'data-scrollbar-shown';
/** How long a scroll bar stays after its box last scrolled. */
export const SCROLLBAR_LINGER_MS = 1000;

const SCROLLING = /^(auto|scroll|overlay)$/;

/** Whether the box has a scroll bar of its own to show. */
function scrolls(element: Element): boolean {
  const overflowsY = element.scrollHeight > element.clientHeight;
  const overflowsX = element.scrollWidth > element.clientWidth;
  if (!overflowsY && !overflowsX) return false;
  const style = getComputedStyle(element);
  return (overflowsY && SCROLLING.test(style.overflowY)) || (overflowsX && SCROLLING.test(style.overflowX));
}

export function useAutoHideScrollbars(root: HTMLElement | null, enabled: boolean): void {
  useEffect(() => {
    if (!root || !enabled) return undefined;
    const hovered = new Set<Element>();
    const scrolled = new Map<Element, ReturnType<typeof setTimeout>>();
    const mark = (element: Element) => {
      if (hovered.has(element) || scrolled.has(element)) element.setAttribute(SCROLLBAR_SHOWN, '');
      else element.removeAttribute(SCROLLBAR_SHOWN);
    };

    const onScroll = (event: Event) => {
      const element = event.target;
      if (!(element instanceof Element) || !root.contains(element)) return;
      const earlier = scrolled.get(element);
      if (earlier !== undefined) clearTimeout(earlier);
      scrolled.set(
        element,
        setTimeout(() => {
          scrolled.delete(element);
          mark(element);
        }, SCROLLBAR_LINGER_MS),
      );
      mark(element);
    };

    const hover = (under: Element | null) => {
      const now = new Set<Element>();
      for (let element = under; element && root.contains(element); element = element.parentElement) {
        if (scrolls(element)) now.add(element);
      }
      for (const element of [...hovered]) {
        if (now.has(element)) continue;
        hovered.delete(element);
        mark(element);
      }
      for (const element of now) {
        if (hovered.has(element)) continue;
        hovered.add(element);
        mark(element);
      }
    };
    const onOver = (event: MouseEvent) => hover(event.target instanceof Element ? event.target : null);
    // Leaving the window: nothing is under the pointer any more.
    const onOut = (event: MouseEvent) => {
      if (event.relatedTarget === null) hover(null);
    };

    document.addEventListener('scroll', onScroll, { capture: true, passive: true });
    document.addEventListener('mouseover', onOver, { passive: true });
    document.addEventListener('mouseout', onOut, { passive: true });
    return () => {
      document.removeEventListener('scroll', onScroll, { capture: true });
      document.removeEventListener('mouseover', onOver);
      document.removeEventListener('mouseout', onOut);
      for (const timer of scrolled.values()) clearTimeout(timer);
      for (const element of [...hovered, ...scrolled.keys()]) element.removeAttribute(SCROLLBAR_SHOWN);
      hovered.clear();
      scrolled.clear();
    };
  }, [root, enabled]);
}
