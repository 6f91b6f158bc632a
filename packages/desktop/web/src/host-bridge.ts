// The desktop framework's command calls and events, in the shape the page's features take from their provider.
import type { HostBridge } from '@versari/core/audio/host-bridge.ts';
import { invoke, listen } from '@versari/framework';

// The framework wraps a command's error text in an Error; features show that text as it is.
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const frameworkHostBridge: HostBridge = {
  async invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
    try {
      return await invoke<T>(command, args);
    } catch (error) {
      throw errorText(error);
    }
  },
  listen(event, handler) {
    return listen(event, (e) => handler({ payload: e.payload as never }));
  },
};
