// @vitest-environment happy-dom
import { userEvent } from '@testing-library/user-event';
import { act, useState, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, test, vi } from 'vitest';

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

const menuOrNull = () => document.querySelector<HTMLElement>('.context-menu');
const menu = () => menuOrNull()!;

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

describe('from the keyboard', () => {
  /** A text area with the focus opens a menu of three items, the middle one disabled, as a key would. */
  function openFromTextArea() {
    const calls: string[] = [];
    const area = document.createElement('textarea');
    document.body.append(area);
    area.focus();
    const items: ContextMenuItem[] = [
      { label: 'Look up', onClick: () => calls.push('look up') },
      { label: 'Rhymes', onClick: () => calls.push('rhymes'), disabled: true },
      { label: 'Copy', onClick: () => calls.push('copy') },
    ];
    function Host() {
      const [open, setOpen] = useState(true);
      return open ? (
        <ContextMenu
          items={items}
          position={{ top: 20, left: 20 }}
          onClose={() => {
            calls.push('close');
            setOpen(false);
          }}
        />
      ) : null;
    }
    render(<Host />);
    return { area, calls, user: userEvent.setup({ document }) };
  }
  const focused = () => document.activeElement?.textContent ?? '';

  test('the first item takes the focus as the menu shows', () => {
    openFromTextArea();
    expect(focused()).toBe('Look up');
  });

  test.each([
    { keys: '{ArrowDown}', at: 'Copy' },
    { keys: '{ArrowDown}{ArrowDown}', at: 'Look up' },
    { keys: '{ArrowUp}', at: 'Copy' },
    { keys: '{End}{Home}', at: 'Look up' },
    { keys: '{End}', at: 'Copy' },
  ])('$keys moves the focus to "$at", past the disabled item and round the ends', async ({ keys, at }) => {
    const { user } = openFromTextArea();
    await act(() => user.keyboard(keys));
    expect(focused()).toBe(at);
  });

  test.each([
    { keys: '{Enter}', calls: ['look up', 'close'] },
    { keys: '{ArrowDown}{Enter}', calls: ['copy', 'close'] },
    { keys: '{ArrowDown}[Space]', calls: ['copy', 'close'] },
    { keys: '{Escape}', calls: ['close'] },
    { keys: '{Tab}', calls: ['close'] },
  ])(
    '$keys closes with $calls and the text area has the focus again, its text untouched',
    async ({ keys, calls: expected }) => {
      const { area, calls, user } = openFromTextArea();
      await act(() => user.keyboard(keys));
      expect(calls).toEqual(expected);
      expect(menuOrNull()).toBeNull();
      expect(document.activeElement).toBe(area);
      expect(area.value).toBe('');
    },
  );

  test('a press outside leaves the focus where the press puts it', async () => {
    const { area, calls, user } = openFromTextArea();
    const other = document.createElement('input');
    document.body.append(other);
    await act(() => user.click(other));
    expect(calls).toEqual(['close']);
    expect(document.activeElement).toBe(other);
    expect(area.value).toBe('');
  });
});
