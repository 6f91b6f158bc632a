import type { AppWindow } from '@versari/framework';
import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { loadAppWindow, wireDragRegions } from '../app-window';
import './titlebar.css';

// The framework's drag-region marker: pressing and dragging there moves the window.
const DRAG_REGION = { 'data-versari-drag-region': '' };

/** The window's own title bar: the window has no system decorations. */
export function TitleBar() {
  const barRef = useRef<HTMLDivElement | null>(null);
  const [appWindow, setAppWindow] = useState<AppWindow | null>(null);
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let live = true;
    const undo: (() => void)[] = [];
    // A subscription that completes after the unmount is undone at once.
    const keep = (stop: () => void) => (live ? undo.push(stop) : stop());

    void (async () => {
      const win = await loadAppWindow();
      if (!live || !win) return;
      setAppWindow(win);
      const refresh = () =>
        win.isMaximized().then(
          (flag) => live && setMaximized(flag),
          () => undefined,
        );
      void refresh();
      if (barRef.current) void wireDragRegions(barRef.current).then(keep);
      // Maximising by other means (snapping, a double click) arrives as a resize.
      await win.onResize(() => void refresh()).then(keep, () => undefined);
    })();

    return () => {
      live = false;
      undo.splice(0).forEach((stop) => stop());
    };
  }, []);

  const run = (action: (win: AppWindow) => Promise<void>) => () => {
    if (appWindow) void action(appWindow).catch(() => undefined);
  };
  const maximizeLabel = maximized ? 'Restore' : 'Maximize';

  return (
    <div ref={barRef} className="titlebar" {...DRAG_REGION}>
      <div className="titlebar-title" {...DRAG_REGION}>
        Versari
      </div>
      <div className="titlebar-controls">
        <button
          type="button"
          className="titlebar-btn titlebar-btn--minimize"
          aria-label="Minimize"
          title="Minimize"
          disabled={!appWindow}
          onClick={run((win) => win.minimize())}
        >
          <Minus size={16} strokeWidth={1.5} />
        </button>
        <button
          type="button"
          className="titlebar-btn titlebar-btn--maximize"
          aria-label={maximizeLabel}
          title={maximizeLabel}
          disabled={!appWindow}
          onClick={run((win) => win.toggleMaximize())}
        >
          {maximized ? <Copy size={14} strokeWidth={1.5} /> : <Square size={14} strokeWidth={1.5} />}
        </button>
        <button
          type="button"
          className="titlebar-btn titlebar-btn--close"
          aria-label="Close"
          title="Close"
          disabled={!appWindow}
          // Only a request: the frame's close guard may save first or ask.
          onClick={run((win) => win.close())}
        >
          <X size={16} strokeWidth={1.5} />
        </button>
      </div>
    </div>
  );
}
