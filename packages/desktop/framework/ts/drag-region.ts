import { isInHost } from './bridge';
import { invoke } from './invoke';
import { currentWindow } from './window';

/**
 * Marks an element as the window's drag region: pressing and dragging there moves the window, a double click
 * toggles maximisation. Descendants marked with {@link NO_DRAG_ATTRIBUTE} (or buttons, links and form fields)
 * keep their own clicks.
 */
export const DRAG_REGION_ATTRIBUTE = 'data-versari-drag-region';
export const NO_DRAG_ATTRIBUTE = 'data-versari-no-drag';

const interactive = `button, a, input, textarea, select, [contenteditable=""], [contenteditable="true"], [${NO_DRAG_ATTRIBUTE}]`;

function dragRegionOf(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null;
  const region = target.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
  if (!region) return null;
  const control = target.closest(interactive);
  return control && region.contains(control) ? null : region;
}

/**
 * Wires the drag regions of `root` (the whole document by default) to the window. Returns the function that removes
 * the wiring. Outside the host nothing is wired.
 */
export function installDragRegions(root: Document | HTMLElement = document): () => void {
  if (!isInHost()) return () => {};
  const onMouseDown = (event: Event) => {
    const mouse = event as MouseEvent;
    if (mouse.button !== 0 || !dragRegionOf(mouse.target)) return;
    if (mouse.detail === 2) {
      // Only a resizable window toggles, as a title bar's double click does.
      void invoke('plugin:window|internal_toggle_maximize', { label: currentWindow().label }).catch(
        () => undefined,
      );
    } else {
      void currentWindow()
        .startDragging()
        .catch(() => undefined);
    }
    mouse.preventDefault();
  };
  root.addEventListener('mousedown', onMouseDown);
  return () => root.removeEventListener('mousedown', onMouseDown);
}
