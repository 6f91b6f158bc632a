// A small menu at a window position, kept inside the window; the editor's word menu opens it.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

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

  const at = placed ?? position;
  return (
    <div
      ref={menuRef}
      className="context-menu"
      role="menu"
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
          onClick={() => {
            item.onClick();
            onCloseRef.current();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
