// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { render, step, type Rendered } from '../toasts/renderForTest';
import { useIdleSignout } from './useIdleSignout';

function Probe({ minutes, onIdle }: { minutes: number; onIdle: () => void }) {
  useIdleSignout(minutes, onIdle);
  return null;
}

let view: Rendered | null = null;
beforeEach(() => vi.useFakeTimers({ now: new Date(2026, 4, 6, 10, 0) }));
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

const advance = (ms: number) => step(() => vi.advanceTimersByTime(ms));
const minute = 60_000;

test('15 minutes without activity signs out between 15:00 and 15:30, then at every check', () => {
  const onIdle = vi.fn();
  view = render(<Probe minutes={15} onIdle={onIdle} />);
  advance(15 * minute - 1);
  expect(onIdle).not.toHaveBeenCalled();
  advance(30_000);
  expect(onIdle).toHaveBeenCalledTimes(1);
  advance(30_000);
  expect(onIdle).toHaveBeenCalledTimes(2);
});

test.each(['pointerdown', 'pointermove', 'keydown', 'wheel'])('%s resets the idle time', (name) => {
  const onIdle = vi.fn();
  view = render(<Probe minutes={15} onIdle={onIdle} />);
  advance(10 * minute);
  window.dispatchEvent(new Event(name));
  advance(10 * minute);
  expect(onIdle).not.toHaveBeenCalled();
  advance(5 * minute - 1);
  expect(onIdle).not.toHaveBeenCalled();
  advance(1);
  expect(onIdle).toHaveBeenCalledTimes(1);
});

test('0 minutes watches nothing', () => {
  const onIdle = vi.fn();
  const add = vi.spyOn(window, 'addEventListener');
  view = render(<Probe minutes={0} onIdle={onIdle} />);
  advance(24 * 60 * minute);
  expect(onIdle).not.toHaveBeenCalled();
  expect(add).not.toHaveBeenCalled();
  expect(vi.getTimerCount()).toBe(0);
});

test('the newest onIdle is called; unmounting stops the checks', () => {
  const first = vi.fn();
  const second = vi.fn();
  view = render(<Probe minutes={15} onIdle={first} />);
  view.rerender(<Probe minutes={15} onIdle={second} />);
  advance(15 * minute);
  expect(first).not.toHaveBeenCalled();
  expect(second).toHaveBeenCalledTimes(1);
  view.unmount();
  view = null;
  expect(vi.getTimerCount()).toBe(0);
});

test('changing the minutes starts the idle time over', () => {
  const onIdle = vi.fn();
  view = render(<Probe minutes={15} onIdle={onIdle} />);
  advance(14 * minute);
  view.rerender(<Probe minutes={30} onIdle={onIdle} />);
  advance(29 * minute);
  expect(onIdle).not.toHaveBeenCalled();
  advance(minute);
  expect(onIdle).toHaveBeenCalledTimes(1);
});
