import { hostBridge } from './bridge';

/** The rejection text of every call made outside the desktop host. */
export const HOST_UNAVAILABLE = 'The desktop host is not available';

export type InvokeArgs = Record<string, unknown>;

/**
 * Calls a host command by name ("export_text_file", "plugin:window|minimize") with one object of camelCase
 * arguments. Resolves with the command's JSON answer and rejects with its error text. Outside the host it rejects:
 * a call that cannot run never looks like a success.
 */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new Error(HOST_UNAVAILABLE);
  try {
    return (await bridge.invoke(command, args)) as T;
  } catch (error) {
    throw error instanceof Error
      ? error
      : new Error(typeof error === 'string' ? error : JSON.stringify(error));
  }
}
