// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { listLocalKeys, readLocal, removeLocal, rhymeRecentStorage, writeLocal } from './localStore';

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

test('reads, writes, removes and lists', () => {
  writeLocal('a', '1');
  writeLocal('b', '2');
  expect(readLocal('a')).toBe('1');
  expect(readLocal('missing')).toBeNull();
  removeLocal('a');
  expect(listLocalKeys()).toEqual(['b']);
});

class ThrowingStorage implements Storage {
  get length(): number {
    throw new DOMException('disabled', 'SecurityError');
  }
  clear(): never {
    throw new DOMException('disabled', 'SecurityError');
  }
  getItem(): never {
    throw new DOMException('disabled', 'SecurityError');
  }
  key(): never {
    throw new DOMException('disabled', 'SecurityError');
  }
  removeItem(): never {
    throw new DOMException('disabled', 'SecurityError');
  }
  setItem(): never {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  }
}

describe.each([
  {
    what: 'a store whose every call throws',
    install: () => vi.stubGlobal('localStorage', new ThrowingStorage()),
  },
  {
    what: 'a store whose very access throws',
    install: () =>
      Object.defineProperty(globalThis, 'localStorage', {
        configurable: true,
        get() {
          throw new DOMException('disabled', 'SecurityError');
        },
      }),
  },
  { what: 'no store at all', install: () => vi.stubGlobal('localStorage', undefined) },
])('with $what nothing throws', ({ install }) => {
  const original = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
  afterEach(() => {
    if (original) Object.defineProperty(globalThis, 'localStorage', original);
  });

  test('reads are absent, writes and removals dropped, listing empty', () => {
    install();
    expect(readLocal('a')).toBeNull();
    expect(() => writeLocal('a', '1')).not.toThrow();
    expect(() => removeLocal('a')).not.toThrow();
    expect(listLocalKeys()).toEqual([]);
  });
});

test('the recent rhyme view reaches only its own scoped name', () => {
  const view = rhymeRecentStorage('u1');
  view.setItem('versari:rhyme:recent', '["love"]');
  view.setItem('versari_preferences', 'x');
  expect(localStorage.getItem('versari:rhyme:recent:u1')).toBe('["love"]');
  expect(listLocalKeys()).toEqual(['versari:rhyme:recent:u1']);
  expect(view.getItem('versari:rhyme:recent')).toBe('["love"]');
  expect(view.getItem('versari:rhyme:recent:u1')).toBeNull();
  expect(rhymeRecentStorage('u2').getItem('versari:rhyme:recent')).toBeNull();
});
