// The menu that pins one version to one of the song's projects, placed by its pin button above everything else.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';

import type { SongProjectLink } from './queries';

const MARGIN = 8;
const GAP = 4;

export interface MenuPlacement {
  top: number;
  left: number;
}

/**
 * Below the button if the menu fits there, above if it fits only there, else below; kept inside the window's
 * margins, its right edge on the button's.
 */
export function placeMenu(
  button: { top: number; bottom: number; right: number },
  menu: { width: number; height: number },
  window: { width: number; height: number },
): MenuPlacement {
  const below = button.bottom + GAP;
  const above = button.top - GAP - menu.height;
  const fitsBelow = below + menu.height <= window.height - MARGIN;
  const fitsAbove = above >= MARGIN;
  const wanted = !fitsBelow && fitsAbove ? above : below;
  const top = Math.max(MARGIN, Math.min(wanted, window.height - MARGIN - menu.height));
  const right = Math.min(button.right, window.width - MARGIN);
  return { top, left: right - menu.width };
}

export interface PinMenuProps {
  versionNumber: number;
  versionId: string;
  links: readonly SongProjectLink[];
  anchor: HTMLElement;
  busy: boolean;
  onChoose(link: SongProjectLink): void;
  onClose(): void;
}

export function PinMenu({ versionNumber, versionId, links, anchor, busy, onChoose, onClose }: PinMenuProps) {
  const menu = useRef<HTMLDivElement | null>(null);
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);
  const latestClose = useRef(onClose);
  useLayoutEffect(() => {
    latestClose.current = onClose;
  });

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const box = anchor.getBoundingClientRect();
    setPlacement(
      placeMenu(
        box,
        { width: element.offsetWidth, height: element.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [anchor]);

  const placed = placement !== null;
  useLayoutEffect(() => {
    if (placed) menu.current?.querySelector<HTMLButtonElement>('button:not(:disabled)')?.focus();
  }, [placed]);

  useEffect(() => {
    const close = () => latestClose.current();
    // The pin button's own press toggles the menu, and an item's closes it once chosen: both are left to them.
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!anchor.contains(target) && !menu.current?.contains(target)) close();
    };
    const onScroll = (event: Event) => {
      if (!menu.current?.contains(event.target as Node)) close();
    };
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      close();
      anchor.focus();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', close);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('keydown', onKey);
    };
  }, [anchor]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
    if (step === 0 || !menu.current) return;
    event.preventDefault();
    const items = [...menu.current.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
    const at = items.indexOf(document.activeElement as HTMLButtonElement);
    items[(at + step + items.length) % items.length]?.focus();
  };

  const container = anchor.closest('.app-container') ?? document.body;
  return createPortal(
    <div
      ref={menu}
      className="vh-pin-menu"
      role="menu"
      aria-label={`Pin version ${versionNumber} to a project`}
      style={{
        position: 'fixed',
        top: placement?.top ?? 0,
        left: placement?.left ?? 0,
        visibility: placed ? 'visible' : 'hidden',
      }}
      onKeyDown={onKeyDown}
    >
      {links.map((link) => {
        const checked = link.pinnedVersionId === versionId;
        return (
          <button
            key={link.projectId}
            type="button"
            role="menuitemcheckbox"
            aria-checked={checked}
            className="vh-pin-item"
            disabled={busy}
            onClick={() => onChoose(link)}
          >
            <span className="vh-pin-name">{link.projectName}</span>
            {checked && (
              <span className="vh-pin-check" aria-hidden="true">
                ✓
              </span>
            )}
          </button>
        );
      })}
    </div>,
    container,
  );
}
