// The page's calls into the desktop host. Core code never reaches the host API directly: the desktop shell
// registers a bridge over it at start; outside the host (a plain browser, tests) calls are refused.
import { z } from 'zod';

import { notify } from '../shell/toasts/notify';

export interface HostBridge {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
}

export const NOT_IN_HOST = 'This action needs the Versari desktop application.';

const outsideHost: HostBridge = {
  invoke: () => Promise.reject(new Error(NOT_IN_HOST)),
};

let bridge: HostBridge = outsideHost;

export function setHostBridge(next: HostBridge | null): void {
  bridge = next ?? outsideHost;
}

export function getHostBridge(): HostBridge {
  return bridge;
}

/** Whether the page runs inside the desktop host (its shell has registered the bridge). */
export function inDesktopHost(): boolean {
  return bridge !== outsideHost;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The confirmation of a save: the file's name, and the folder it went to. */
export function savedFileText(path: string): string {
  const cut = path.lastIndexOf('/');
  if (cut < 0) return `Saved "${path}".`;
  return `Saved "${path.slice(cut + 1)}" in ${cut === 0 ? '/' : path.slice(0, cut)}.`;
}

/**
 * true when written, false when the user cancelled the dialog; rejects with the host's error text. With `confirm`
 * a written file is confirmed in a toast naming it (the host then answers the path it wrote).
 */
export async function saveTextFile(options: {
  data: string;
  suggestedName: string;
  filter?: FileFilter | null;
  confirm?: boolean;
}): Promise<boolean> {
  const answer = await bridge.invoke<unknown>('export_text_file', {
    suggestedName: options.suggestedName,
    contents: options.data,
    filterName: options.filter?.name ?? null,
    filterExtensions: options.filter?.extensions ?? null,
    ...(options.confirm ? { answerPath: true } : {}),
  });
  if (answer === false || answer === null || answer === undefined) return false;
  if (options.confirm)
    notify(
      'info',
      savedFileText(typeof answer === 'string' && answer !== '' ? answer : options.suggestedName),
    );
  return true;
}

/** The chosen folder's path, or null when the user cancelled. */
export function pickFolder(): Promise<string | null> {
  return bridge.invoke<string | null>('pick_folder');
}

/** The host's operating system and architecture, e.g. "linux-x86_64". */
export function clientPlatform(): Promise<unknown> {
  return bridge.invoke<unknown>('client_platform');
}

const hardwareInfo = z.object({
  cpuCores: z.number().int().nonnegative(),
  gpuAvailable: z.boolean(),
  gpuBackend: z.string(),
});

export type HardwareInfo = z.infer<typeof hardwareInfo>;

/** What the host reports about the processor; rejects when the answer has another shape. */
export async function getHardwareInfo(): Promise<HardwareInfo> {
  const answer = await bridge.invoke<unknown>('get_hardware_info');
  const parsed = hardwareInfo.safeParse(answer);
  if (!parsed.success)
    throw new Error(`get_hardware_info answered an unreadable value: ${JSON.stringify(answer)}`);
  return parsed.data;
}
