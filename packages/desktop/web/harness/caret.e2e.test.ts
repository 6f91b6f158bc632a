// Caret coordinates in Debian's chromium, on a text area styled as the editor's (24 px padding).
import { expect, test } from 'vitest';

import { harnessSuite } from './harness';
import type {} from './main';

const suite = harnessSuite();

test('caret coordinates: empty, after a line feed, on a wrapped line, scrolled, past the end', async () => {
  const context = await suite.browser.newContext();
  const page = await suite.open(context);
  const result = await page.evaluate(() => {
    const { getCaretCoordinates } = window.harness.caret;
    const childrenBefore = document.body.children.length;
    const area = document.createElement('textarea');
    Object.assign(area.style, {
      padding: '24px',
      border: '0',
      boxSizing: 'border-box',
      width: '320px',
      height: '200px',
      font: '16px/24px monospace',
      whiteSpace: 'pre-wrap',
    });
    document.body.append(area);
    const at = (value: string, position: number, scrollTop = 0) => {
      area.value = value;
      area.scrollTop = scrollTop;
      return getCaretCoordinates(area, position);
    };
    const empty = at('', 0);
    const firstLine = at('first\n', 0);
    const afterLineFeed = at('first\n', 6);
    const long = 'word '.repeat(40);
    const wrapped = at(long, long.length - 1);
    const lines = Array.from({ length: 30 }, (_, i) => `line ${i}`).join('\n');
    const unscrolled = at(lines, 0);
    const scrolled = at(lines, 0, 48);
    const scrollTop = area.scrollTop;
    const pastEnd = at('abc', 99);
    const end = at('abc', 3);
    const mirrorsLeft = document.body.children.length - childrenBefore - 1;
    return {
      empty,
      firstLine,
      unscrolled,
      afterLineFeed,
      wrapped,
      scrolled,
      scrollTop,
      pastEnd,
      end,
      mirrorsLeft,
    };
  });
  expect(result.empty).toMatchObject({ top: 24, left: 24, height: 24 });
  // A glyph's box sits inside its 24 px line, a little below the line's top.
  expect(result.firstLine.top).toBeGreaterThanOrEqual(24);
  expect(result.firstLine.top).toBeLessThan(28);
  expect(result.afterLineFeed).toMatchObject({ top: result.firstLine.top + 24, left: 24 });
  expect(result.wrapped.top).toBeGreaterThan(48);
  expect(result.wrapped.left).toBeGreaterThanOrEqual(24);
  expect(result.wrapped.left).toBeLessThan(320 - 24);
  expect(result.scrolled.top).toBe(result.unscrolled.top - result.scrollTop);
  expect(result.scrollTop).toBeGreaterThan(0);
  expect(result.pastEnd).toEqual(result.end);
  expect(result.mirrorsLeft).toBe(0);
  await context.close();
});

test('a context menu opened 10 px from the right edge is moved left to end 8 px inside the window', async () => {
  const context = await suite.browser.newContext();
  const page = await suite.open(context);
  const width = await page.evaluate(() => window.innerWidth);
  await page.evaluate((left) => {
    window.harness.mountContextMenu(['Look up', 'Rhymes', 'Add to word bank'], { top: 40, left });
  }, width - 10);
  const menu = page.getByRole('menu');
  await expect.poll(() => menu.evaluate((el) => getComputedStyle(el).visibility)).toBe('visible');
  const box = await menu.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { top: r.top, right: r.right };
  });
  expect(box.right).toBeCloseTo(width - 8, 0);
  expect(box.top).toBe(40);
  await context.close();
});
