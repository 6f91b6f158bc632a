import { describe, expect, test } from 'vitest';

import { placeMenu } from './PinMenu';

const window = { width: 1000, height: 600 };
const menu = { width: 200, height: 120 };
const button = (top: number, right = 500) => ({ top, bottom: top + 24, right });

describe('placeMenu', () => {
  test.each([
    ['below when it fits there', button(100), { top: 128, left: 300 }],
    ['below when it just fits (bottom margin 8)', button(444), { top: 472, left: 300 }],
    ['above when it fits only there', button(460), { top: 336, left: 300 }],
    ['below, clamped, when it fits neither way', { top: 40, bottom: 560, right: 500 }, { top: 472, left: 300 }],
    ['right edge kept 8 from the window edge', button(100, 995), { top: 128, left: 792 }],
  ])('%s', (_, anchor, expected) => {
    expect(placeMenu(anchor, menu, window)).toEqual(expected);
  });

  test('a menu taller than the window starts at the top margin', () => {
    expect(placeMenu(button(100), { width: 200, height: 700 }, window).top).toBe(8);
  });
});
