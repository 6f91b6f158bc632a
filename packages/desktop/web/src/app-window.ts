// The one way the page reaches its desktop window. Loaded on demand, so that the page also starts in a plain
// browser, where there is no window to act on.

import type { AppWindow } from '@versari/framework';

/** The current window inside the desktop host; null in a plain browser or when the framework cannot be loaded. */
export async function loadAppWindow(): Promise<AppWindow | null> {
  try {
    const framework = await import('@versari/framework');
    return framework.isInHost() ? framework.currentWindow() : null;
  } catch {
    return null;
  }
}

/** Lets pressing and dragging in the drag regions inside `root` move the window; returns the way to undo it. */
export async function wireDragRegions(root: HTMLElement): Promise<() => void> {
  try {
    const framework = await import('@versari/framework');
    return framework.installDragRegions(root);
  } catch {
    return () => {};
  }
}
