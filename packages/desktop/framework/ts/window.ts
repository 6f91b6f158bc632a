import { z } from 'zod';

import { isInHost } from './bridge';
import { listen, type UnlistenFn } from './event';
import { invoke } from './invoke';

/** Host event names of the window. */
export const WINDOW_RESIZED = 'window-resized';
export const CLOSE_REQUESTED = 'close-requested';

export interface WindowSize {
  width: number;
  height: number;
}

const sizeSchema = z.object({ width: z.number(), height: z.number() });

/** A close request the page may hold: without `preventDefault` the window is destroyed after the handler. */
export class CloseRequestedEvent {
  #prevented = false;
  preventDefault(): void {
    this.#prevented = true;
  }
  isPreventDefault(): boolean {
    return this.#prevented;
  }
}

export interface AppWindow {
  readonly label: string;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  /** Asks the window to close; a close-requested handler may hold it. */
  close(): Promise<void>;
  /** Closes the window at once, without a further close request. */
  destroy(): Promise<void>;
  isMaximized(): Promise<boolean>;
  startDragging(): Promise<void>;
  onResize(handler: (size: WindowSize) => void): Promise<UnlistenFn>;
  onCloseRequest(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn>;
}

function command(name: string): Promise<void> {
  // Outside the host there is no window to act on: a no-op.
  if (!isInHost()) return Promise.resolve();
  return invoke<unknown>(`plugin:window|${name}`, { label: 'main' }).then(() => undefined);
}

const mainWindow: AppWindow = {
  label: 'main',
  minimize: () => command('minimize'),
  toggleMaximize: () => command('toggle_maximize'),
  close: () => command('close'),
  destroy: () => command('destroy'),
  startDragging: () => command('start_dragging'),
  async isMaximized() {
    if (!isInHost()) return false;
    return z.boolean().parse(await invoke('plugin:window|is_maximized', { label: 'main' }));
  },
  onResize(handler) {
    return listen<unknown>(WINDOW_RESIZED, ({ payload }) => {
      const size = sizeSchema.safeParse(payload);
      if (size.success) handler(size.data);
    });
  },
  onCloseRequest(handler) {
    return listen<unknown>(CLOSE_REQUESTED, () => {
      void (async () => {
        const event = new CloseRequestedEvent();
        try {
          await handler(event);
        } catch (error) {
          console.error('The close-requested handler failed', error);
        }
        if (!event.isPreventDefault()) await mainWindow.destroy();
      })();
    });
  },
};

/** The window this page runs in (the host has one, "main"). */
export function currentWindow(): AppWindow {
  return mainWindow;
}
