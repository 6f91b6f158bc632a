// @vitest-environment happy-dom
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';

import { ContextMenu, type ContextMenuItem } from './ContextMenu';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

function render(node: ReactNode) {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(node));
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

const menu = () => document.querySelector<HTMLElement>('.context-menu')!;

test('items are menu buttons; a click runs the action and then closes', () => {
  const calls: string[] = [];
  const items: ContextMenuItem[] = [
    { label: 'Look up', onClick: () => calls.push('look up') },
    { label: 'Rhymes', onClick: () => calls.push('rhymes'), disabled: true },
  ];
  render(
    <ContextMenu items={items} position={{ top: 100, left: 100 }} onClose={() => calls.push('close')} />,
  );
  expect(menu().getAttribute('role')).toBe('menu');
  const buttons = [...document.querySelectorAll<HTMLButtonElement>('.context-menu-item')];
  expect(buttons.map((b) => [b.textContent, b.getAttribute('role'), b.disabled])).toEqual([
    ['Look up', 'menuitem', false],
    ['Rhymes', 'menuitem', true],
  ]);
  act(() => buttons[0]!.click());
  expect(calls).toEqual(['look up', 'close']);
});

test('a mouse-down outside and Escape close it; a mouse-down inside does not', () => {
  const onClose = vi.fn();
  render(
    <ContextMenu
      items={[{ label: 'Copy', onClick: () => {} }]}
      position={{ top: 10, left: 10 }}
      onClose={onClose}
    />,
  );
  act(() => menu().dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
  expect(onClose).not.toHaveBeenCalled();
  act(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
  act(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  expect(onClose).toHaveBeenCalledTimes(2);
});

test('opened 10 px from the right edge it is moved left to end 8 px inside the window, and shows once placed', () => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
    width: 180,
    height: 70,
  } as DOMRect);
  const width = window.innerWidth;
  render(
    <ContextMenu
      items={[{ label: 'Copy', onClick: () => {} }]}
      position={{ top: 50, left: width - 10 }}
      onClose={() => {}}
    />,
  );
  expect(menu().style.left).toBe(`${width - 180 - 8}px`);
  expect(menu().style.top).toBe('50px');
  expect(menu().style.visibility).toBe('visible');
});

test('without a measurable size it is clamped by the assumed 200 px by items x 30 + 10', () => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
    width: 0,
    height: 0,
  } as DOMRect);
  const { innerWidth: width, innerHeight: height } = window;
  const items = [1, 2, 3].map((n) => ({ label: `Item ${n}`, onClick: () => {} }));
  render(<ContextMenu items={items} position={{ top: height, left: width }} onClose={() => {}} />);
  expect(menu().style.left).toBe(`${width - 200 - 8}px`);
  expect(menu().style.top).toBe(`${height - 100 - 8}px`);
});
