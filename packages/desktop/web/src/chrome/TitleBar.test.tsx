// @vitest-environment happy-dom
import type { AppWindow, WindowSize } from '@versari/framework';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { loadAppWindow, wireDragRegions } from '../app-window';
import { TitleBar } from './TitleBar';

vi.mock('../app-window', () => ({ loadAppWindow: vi.fn(), wireDragRegions: vi.fn() }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A window that can be maximised by other means, as the system's window snapping does. */
function windowDouble() {
  const resized = new Set<(size: WindowSize) => void>();
  let maximized = false;
  const win = {
    label: 'main',
    minimize: vi.fn(() => Promise.resolve()),
    toggleMaximize: vi.fn(() => Promise.resolve()),
    close: vi.fn(() => Promise.resolve()),
    destroy: vi.fn(() => Promise.resolve()),
    startDragging: vi.fn(() => Promise.resolve()),
    isMaximized: vi.fn(() => Promise.resolve(maximized)),
    onResize: vi.fn((handler: (size: WindowSize) => void) => {
      resized.add(handler);
      return Promise.resolve(() => void resized.delete(handler));
    }),
    onCloseRequest: vi.fn(() => Promise.resolve(() => {})),
  } satisfies AppWindow;
  return {
    win,
    listeners: () => resized.size,
    resizeTo(flag: boolean) {
      maximized = flag;
      resized.forEach((handler) => handler({ width: 1280, height: 800 }));
    },
  };
}

let root: Root | null = null;
let container: HTMLElement;
const undoDrag = vi.fn();

beforeEach(() => {
  container = document.createElement('div');
  document.body.appendChild(container);
  vi.mocked(wireDragRegions).mockResolvedValue(undoDrag);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  container.remove();
  vi.clearAllMocks();
});

const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const $ = (selector: string) => container.querySelector<HTMLElement>(selector)!;
const buttons = () => [...container.querySelectorAll<HTMLButtonElement>('.titlebar-controls button')];

async function mount(win: AppWindow | null) {
  vi.mocked(loadAppWindow).mockResolvedValue(win);
  root = createRoot(container);
  act(() => root!.render(<TitleBar />));
  await flush();
}

test('the bar and title are drag regions; three labelled controls in order', async () => {
  await mount(windowDouble().win);
  expect($('.titlebar').hasAttribute('data-versari-drag-region')).toBe(true);
  expect($('.titlebar-title').hasAttribute('data-versari-drag-region')).toBe(true);
  expect($('.titlebar-title').textContent).toBe('Versari');
  expect(buttons().map((b) => [b.className, b.getAttribute('aria-label'), b.title])).toEqual([
    ['titlebar-btn titlebar-btn--minimize', 'Minimize', 'Minimize'],
    ['titlebar-btn titlebar-btn--maximize', 'Maximize', 'Maximize'],
    ['titlebar-btn titlebar-btn--close', 'Close', 'Close'],
  ]);
  expect(buttons().every((b) => !b.disabled)).toBe(true);
  expect(wireDragRegions).toHaveBeenCalledWith($('.titlebar'));
});

test('without a window the bar shows with all three buttons disabled', async () => {
  await mount(null);
  expect($('.titlebar-title').textContent).toBe('Versari');
  expect(buttons().map((b) => b.disabled)).toEqual([true, true, true]);
  expect(wireDragRegions).not.toHaveBeenCalled();
});

test('maximising by other means flips the label and icon through the resize event', async () => {
  const double = windowDouble();
  await mount(double.win);
  const maximize = () => $('.titlebar-btn--maximize');
  expect(maximize().querySelector('.lucide-square')).not.toBeNull();

  await act(async () => double.resizeTo(true));
  await flush();
  expect(maximize().getAttribute('aria-label')).toBe('Restore');
  expect(maximize().title).toBe('Restore');
  expect(maximize().querySelector('.lucide-copy')).not.toBeNull();

  await act(async () => double.resizeTo(false));
  await flush();
  expect(maximize().getAttribute('aria-label')).toBe('Maximize');
  expect(maximize().querySelector('.lucide-square')).not.toBeNull();
});

test('a window that starts maximised shows "Restore"', async () => {
  const double = windowDouble();
  double.win.isMaximized.mockResolvedValue(true);
  await mount(double.win);
  expect($('.titlebar-btn--maximize').getAttribute('aria-label')).toBe('Restore');
});

test('the buttons minimise, toggle and only ask to close', async () => {
  const { win } = windowDouble();
  await mount(win);
  const [minimize, maximize, close] = buttons() as [HTMLButtonElement, HTMLButtonElement, HTMLButtonElement];
  act(() => minimize.click());
  act(() => maximize.click());
  act(() => close.click());
  expect(win.minimize).toHaveBeenCalledOnce();
  expect(win.toggleMaximize).toHaveBeenCalledOnce();
  expect(win.close).toHaveBeenCalledOnce();
  expect(win.destroy).not.toHaveBeenCalled();
});

test('unmounting releases the resize subscription and the drag wiring', async () => {
  const double = windowDouble();
  await mount(double.win);
  expect(double.listeners()).toBe(1);
  act(() => root!.unmount());
  root = null;
  expect(double.listeners()).toBe(0);
  expect(undoDrag).toHaveBeenCalledOnce();
});

test('a subscription that completes after the unmount is undone at once', async () => {
  const double = windowDouble();
  let finish: () => void = () => {};
  const subscribed = new Promise<void>((resolve) => (finish = resolve));
  const onResize = double.win.onResize.getMockImplementation()!;
  double.win.onResize.mockImplementation((handler) => subscribed.then(() => onResize(handler)));
  await mount(double.win);
  act(() => root!.unmount());
  root = null;
  await act(async () => finish());
  await flush();
  expect(double.win.onResize).toHaveBeenCalledOnce();
  expect(double.listeners()).toBe(0);
});

test('failing window calls leave the bar usable', async () => {
  const { win } = windowDouble();
  win.isMaximized.mockRejectedValue(new Error('gone'));
  win.onResize.mockRejectedValue(new Error('gone'));
  win.minimize.mockRejectedValue(new Error('gone'));
  await mount(win);
  expect($('.titlebar-btn--maximize').getAttribute('aria-label')).toBe('Maximize');
  act(() => buttons()[0]!.click());
  await flush();
  expect(buttons().every((b) => !b.disabled)).toBe(true);
});
