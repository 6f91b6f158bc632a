import type { Page } from 'playwright-core';

/**
 * What a user sees as a broken layout inside the elements matched by `roots`, measured in the page:
 * - a control or a piece of text that reaches past the window or past an ancestor that clips it (cut off, or
 *   pushed out of view);
 * - a box that scrolls sideways (fields excepted: a long text in a field scrolls inside it);
 * - two scroll bars side by side: a scrolling box that reaches the bottom right of a scrolling box around it;
 * - a text of several words broken into a word per line.
 */
export function layoutFaults(page: Page, roots: readonly string[]): Promise<string[]> {
  return page.evaluate((selectors) => {
    const found = new Set<string>();
    const name = (element: Element) => {
      const classes = typeof element.className === 'string' ? element.className.trim().split(/\s+/)[0] : '';
      const label = (element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 24);
      return `${element.tagName.toLowerCase()}${classes ? `.${classes}` : ''}${label ? ` "${label}"` : ''}`;
    };
    const shown = (element: Element) => {
      if (element.getClientRects().length === 0) return false;
      const look = getComputedStyle(element);
      return look.visibility !== 'hidden' && look.opacity !== '0';
    };
    // Visually hidden helpers (a 1 px box that clips itself) are meant to be out of sight.
    const hiddenOnPurpose = (element: Element) => {
      const box = element.getBoundingClientRect();
      return box.width <= 1 && box.height <= 1;
    };
    const scrolls = (element: Element, axis: 'x' | 'y') => {
      const look = getComputedStyle(element);
      const overflow = axis === 'x' ? look.overflowX : look.overflowY;
      if (overflow !== 'auto' && overflow !== 'scroll') return false;
      return axis === 'x'
        ? element.scrollWidth > element.clientWidth + 1
        : element.scrollHeight > element.clientHeight + 1;
    };
    const fields = new Set(['INPUT', 'TEXTAREA', 'SELECT']);
    const ownText = (element: Element) =>
      [...element.childNodes]
        .filter((node) => node.nodeType === Node.TEXT_NODE)
        .map((node) => node.textContent ?? '')
        .join('')
        .trim();

    for (const root of selectors.flatMap((selector) => [...document.querySelectorAll(selector)])) {
      if (!shown(root)) continue;
      const elements = [root, ...root.querySelectorAll('*')].filter(
        (element) => shown(element) && !element.closest('input, textarea, select, svg'),
      );
      for (const element of elements) {
        const control = element.matches('button, input, select, textarea, [role="tab"]');
        const text = ownText(element);
        if ((control || text) && !hiddenOnPurpose(element)) {
          const box = element.getBoundingClientRect();
          if (box.right > window.innerWidth + 1 || box.left < -1)
            found.add(`${name(element)} reaches past the window`);
          // Past the first box that scrolls on an axis, what lies beyond it is reached by scrolling.
          let checkX = true;
          let checkY = true;
          for (let up = element.parentElement; up && (checkX || checkY); up = up.parentElement) {
            const look = getComputedStyle(up);
            const outer = up.getBoundingClientRect();
            if (
              checkX &&
              look.overflowX !== 'visible' &&
              (box.right > outer.right + 1 || box.left < outer.left - 1)
            )
              found.add(`${name(element)} is cut off sideways by ${name(up)}`);
            const clipsY = look.overflowY === 'hidden' || look.overflowY === 'clip';
            if (checkY && clipsY && (box.bottom > outer.bottom + 1 || box.top < outer.top - 1))
              found.add(`${name(element)} is cut off by ${name(up)}`);
            if (look.overflowX === 'auto' || look.overflowX === 'scroll') checkX = false;
            if (look.overflowY === 'auto' || look.overflowY === 'scroll') checkY = false;
          }
        }
        if (!fields.has(element.tagName) && scrolls(element, 'x'))
          found.add(`${name(element)} scrolls sideways (${element.scrollWidth} > ${element.clientWidth})`);
        if (!fields.has(element.tagName) && scrolls(element, 'y')) {
          const inner = element.getBoundingClientRect();
          for (let up = element.parentElement; up; up = up.parentElement) {
            if (!scrolls(up, 'y')) continue;
            const outer = up.getBoundingClientRect();
            if (inner.bottom >= outer.bottom - 1 && inner.right >= outer.right - 24)
              found.add(`two scroll bars side by side: ${name(element)} inside ${name(up)}`);
          }
        }
        if (text && element.childElementCount === 0) {
          const words = text.split(/\s+/).length;
          const range = document.createRange();
          range.selectNodeContents(element);
          const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
          if (words >= 3 && lines >= words) found.add(`${name(element)} is broken into a word per line`);
        }
      }
    }
    return [...found];
  }, roots);
}

/** Waits until the page has drawn two more frames, so that a measurement sees the latest layout. */
export const twoFrames = (page: Page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
