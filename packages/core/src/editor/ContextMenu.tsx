// A small menu at a window position, kept inside the window; the editor's word menu opens it. It holds the
// keyboard while open, as a system menu does, and gives the focus back to where it came from when it closes.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as KeyEvent } from 'react';

import { clampToViewport, VIEWPORT_MARGIN, type Point } from './caret-geometry';

import './context-menu.css';

export interface ContextMenuItem {
  label: string;
  onClick: () => void;
  disabled?: boolean;
}

export interface ContextMenuProps {
  items: ContextMenuItem[];
  /** Window coordinates. */
  position: Point;
  onClose: () => void;
}

// Until the menu has measured itself it assumes this size, and stays invisible.
const ASSUMED_WIDTH = 200;
const ASSUMED_ITEM_HEIGHT = 30;
const ASSUMED_PADDING = 10;

const enabledItems = (menu: HTMLElement) =>
  [...menu.querySelectorAll<HTMLButtonElement>('.context-menu-item')].filter((item) => !item.disabled);

/** The item a key moves to from the focused one, wrapping at either end; none for other keys. */
function itemFor(
  key: string,
  items: HTMLButtonElement[],
  from: Element | null,
): HTMLButtonElement | undefined {
  const at = items.findIndex((item) => item === from);
  if (key === 'ArrowDown') return items[(at + 1) % items.length];
  if (key === 'ArrowUp') return items[at <= 0 ? items.length - 1 : at - 1];
  if (key === 'Home') return items[0];
  if (key === 'End') return items[items.length - 1];
  return undefined;
}

export function ContextMenu({ items, position, onClose }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<Point | null>(null);
  const onCloseRef = useRef(onClose);
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });

  useLayoutEffect(() => {
    const menu = menuRef.current;
    const rect = menu?.getBoundingClientRect();
    const size =
      rect !== undefined && rect.width > 0 && rect.height > 0
        ? { width: rect.width, height: rect.height }
        : { width: ASSUMED_WIDTH, height: items.length * ASSUMED_ITEM_HEIGHT + ASSUMED_PADDING };
    setPlaced(
      clampToViewport({
        position,
        size,
        viewport: { width: window.innerWidth, height: window.innerHeight },
        margin: VIEWPORT_MARGIN,
      }),
    );
    // Re-measured when the items change; a new position of the same items keeps its clamp basis.
  }, [items, position.top, position.left]); // eslint-disable-line react-hooks/exhaustive-deps

  // Whoever had the focus when the menu opened gets it back when the menu goes while holding it (Escape, a choice);
  // a press elsewhere has already put the focus where it belongs.
  const opener = useRef<Element | null>(null);
  useLayoutEffect(() => {
    opener.current = document.activeElement;
    const menu = menuRef.current;
    return () => {
      const active = document.activeElement;
      const holding = active === null || active === document.body || (menu?.contains(active) ?? false);
      const back = opener.current;
      if (holding && back instanceof HTMLElement && back.isConnected) back.focus();
    };
  }, []);

  // Only once it is visible: a hidden element cannot take the focus.
  const shown = placed !== null;
  useLayoutEffect(() => {
    if (shown && menuRef.current) enabledItems(menuRef.current)[0]?.focus();
  }, [shown]);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !menuRef.current?.contains(event.target)) onCloseRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCloseRef.current();
    };
    document.addEventListener('mousedown', onMouseDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, []);

  const choose = (item: ContextMenuItem) => {
    item.onClick();
    onCloseRef.current();
  };

  const onMenuKeyDown = (event: KeyEvent<HTMLDivElement>) => {
    const menu = event.currentTarget;
    if (event.key === 'Tab') {
      // Focus leaving by Tab would leave the menu open behind it.
      event.preventDefault();
      onCloseRef.current();
      return;
    }
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      const index = [...menu.querySelectorAll('.context-menu-item')].findIndex(
        (button) => button === document.activeElement,
      );
      const item = items[index];
      if (item && item.disabled !== true) choose(item);
      return;
    }
    const next = itemFor(event.key, enabledItems(menu), document.activeElement);
    if (next) {
      event.preventDefault();
      next.focus();
    }
  };

  const at = placed ?? position;
  return (
    <div
      ref={menuRef}
      className="context-menu"
      role="menu"
      onKeyDown={onMenuKeyDown}
      // The key or button that opened this menu must not open the system's over it.
      onContextMenu={(event) => event.preventDefault()}
      style={{
        position: 'fixed',
        top: `${at.top}px`,
        left: `${at.left}px`,
        visibility: placed ? 'visible' : 'hidden',
      }}
    >
      {items.map((item, i) => (
        <button
          key={`${i}:${item.label}`}
          type="button"
          className="context-menu-item"
          role="menuitem"
          disabled={item.disabled === true}
          tabIndex={-1}
          onClick={() => choose(item)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
