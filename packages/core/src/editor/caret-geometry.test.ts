// @vitest-environment happy-dom
import { afterEach, describe, expect, test, vi } from 'vitest';

import {
  besideLine,
  CARET_MIRROR_PROPERTIES,
  clampToViewport,
  dropdownPosition,
  getCaretCoordinates,
  type CaretCoordinates,
} from './caret-geometry';

const rect = (top: number, left: number) => ({ top, left, width: 1, height: 20 }) as DOMRect;

function editorTextarea(value: string, css = 'padding: 24px; line-height: 20px; font-size: 16px;') {
  const textarea = document.createElement('textarea');
  textarea.setAttribute('style', css);
  textarea.value = value;
  document.body.appendChild(textarea);
  return textarea;
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('getCaretCoordinates', () => {
  test('copies the layout properties in a fixed order', () => {
    expect(CARET_MIRROR_PROPERTIES).toHaveLength(29);
    expect(CARET_MIRROR_PROPERTIES[0]).toBe('direction');
    expect(CARET_MIRROR_PROPERTIES.at(-1)).toBe('tabSize');
    expect(new Set(CARET_MIRROR_PROPERTIES).size).toBe(29);
  });

  test.each([
    ['padding: 24px; line-height: 20px;', 0, { top: 24, left: 24, height: 20 }],
    ['padding: 24px; line-height: normal; font-size: 16px;', 0, { top: 24, left: 24, height: 19 }],
    ['padding: 10px 0 0 6px; line-height: 18px;', 4, { top: 6, left: 6, height: 18 }],
    ['line-height: 18px;', 0, { top: 0, left: 0, height: 18 }],
  ])('an empty text area (%s, scrolled %i) gives its padding corner', (css, scroll, expected) => {
    const textarea = editorTextarea('', css);
    textarea.scrollTop = scroll;
    expect(getCaretCoordinates(textarea, 5)).toEqual(expected);
    expect(document.body.children).toHaveLength(1);
  });

  test('measures a collapsed range at the clamped position, relative to the mirror and scrolling', () => {
    const textarea = editorTextarea('one\ntwo');
    textarea.scrollTop = 5;
    const offsets: number[] = [];
    const realCreateRange = document.createRange.bind(document);
    vi.spyOn(document, 'createRange').mockImplementation(() => {
      const range = realCreateRange();
      const setStart = range.setStart.bind(range);
      range.setStart = (node, offset) => {
        offsets.push(offset);
        setStart(node, offset);
      };
      range.getClientRects = () => [rect(150, 130)] as unknown as DOMRectList;
      return range;
    });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(rect(100, 100));
    expect(getCaretCoordinates(textarea, 99)).toEqual({ top: 45, left: 30, height: 20, textHeight: 20 });
    expect(getCaretCoordinates(textarea, -3)).toEqual({ top: 45, left: 30, height: 20, textHeight: 20 });
    expect(offsets).toEqual([7, 0]);
    expect(document.querySelectorAll('div')).toHaveLength(0);
  });

  test('without a range rectangle it measures a stand-in character at the position', () => {
    const textarea = editorTextarea('one\n');
    let mirrorHtml = '';
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.tagName === 'SPAN') {
        mirrorHtml = this.parentElement?.innerHTML ?? '';
        return rect(60, 24);
      }
      return rect(10, 0);
    });
    expect(getCaretCoordinates(textarea, 4)).toEqual({ top: 50, left: 24, height: 20, textHeight: 20 });
    expect(mirrorHtml).toBe('one\n<span>.</span>');
    expect(document.querySelectorAll('div, span')).toHaveLength(0);
  });

  test('removes the mirror when measuring fails', () => {
    const textarea = editorTextarea('text');
    vi.spyOn(document, 'createRange').mockImplementation(() => {
      throw new Error('no layout');
    });
    expect(() => getCaretCoordinates(textarea, 2)).toThrow('no layout');
    expect(document.querySelectorAll('div')).toHaveLength(0);
  });
});

describe('dropdownPosition', () => {
  const caret = (top: number, left = 50, height = 20): CaretCoordinates => ({ top, left, height });
  const wrapper = (clientWidth: number, clientHeight: number) => ({ clientWidth, clientHeight });

  test.each([
    // caret, items, wrapper, size, expected
    ['no wrapper', caret(100), 3, null, undefined, { top: 124, left: 50 }],
    ['3 items fit below (88 px)', caret(100), 3, wrapper(600, 212), undefined, { top: 124, left: 50 }],
    ['3 items, 1 px short below', caret(100), 3, wrapper(600, 211), undefined, { top: 8, left: 50 }],
    ['20 items are 210 px high', caret(300), 20, wrapper(600, 500), undefined, { top: 86, left: 50 }],
    ['fits neither, more room below', caret(100), 20, wrapper(600, 300), undefined, { top: 124, left: 50 }],
    ['fits neither, more room above', caret(150), 20, wrapper(600, 300), undefined, { top: -64, left: 50 }],
    ['caret near the left edge', caret(0, 5), 1, wrapper(600, 500), undefined, { top: 24, left: 8 }],
    ['caret near the right edge', caret(0, 550), 1, wrapper(600, 500), undefined, { top: 24, left: 432 }],
    ['narrow wrapper', caret(0, 100), 1, wrapper(150, 500), undefined, { top: 24, left: 8 }],
    [
      'measured popover',
      caret(0, 550),
      3,
      wrapper(600, 500),
      { width: 300, height: 120 },
      { top: 24, left: 292 },
    ],
    [
      'measured popover above',
      caret(400),
      3,
      wrapper(600, 500),
      { width: 300, height: 120 },
      { top: 276, left: 50 },
    ],
  ])('%s', (_name, c, items, w, size, expected) => {
    expect(dropdownPosition(c, items, w, size)).toEqual(expected);
  });
});

test.each([
  ['inside stays', { top: 100, left: 100 }, { top: 100, left: 100 }],
  ['10 px from the right edge', { top: 100, left: 990 }, { top: 100, left: 792 }],
  ['past the bottom', { top: 790, left: 100 }, { top: 692, left: 100 }],
  ['above and left of the window', { top: -20, left: -5 }, { top: 8, left: 8 }],
])('clampToViewport: %s', (_name, position, expected) => {
  expect(
    clampToViewport({ position, size: { width: 200, height: 100 }, viewport: { width: 1000, height: 800 } }),
  ).toEqual(expected);
});

test('clampToViewport keeps the margin corner for a pop-up larger than the window', () => {
  expect(
    clampToViewport({
      position: { top: 50, left: 50 },
      size: { width: 500, height: 500 },
      viewport: { width: 300, height: 300 },
      margin: 4,
    }),
  ).toEqual({ top: 4, left: 4 });
});

// A 300 px tall pop-up about a word whose line runs from `top` to `top + 20` in an 800×600 window.
test.each([
  ['room below: under the line', 100, 300, { top: 124, left: 50, maxHeight: 468 }],
  ['near the foot: above the line', 500, 300, { top: 196, left: 50, maxHeight: 488 }],
  ['no room either side, more above: cut to it', 350, 400, { top: 8, left: 50, maxHeight: 338 }],
  ['no room either side, more below', 150, 500, { top: 174, left: 50, maxHeight: 418 }],
])('besideLine never covers the line: %s', (_name, top, height, expected) => {
  const placed = besideLine({
    line: { top, bottom: top + 20, left: 50 },
    size: { width: 200, height },
    viewport: { width: 800, height: 600 },
  });
  expect(placed).toEqual(expected);
  const shown = Math.min(height, placed.maxHeight);
  expect(placed.top + shown <= top || placed.top >= top + 20).toBe(true);
});

test('besideLine keeps a pop-up near the right edge inside the window', () => {
  expect(
    besideLine({
      line: { top: 100, bottom: 120, left: 700 },
      size: { width: 200, height: 100 },
      viewport: { width: 800, height: 600 },
    }).left,
  ).toBe(592);
});
