// The page's one updater store and the operations the banner and the Updates page call. The desktop layer
// hands over its updater at start (`configureUpdates`); until then, and outside the host, a check fails.

import { useSyncExternalStore } from 'react';
import { z } from 'zod';

import { apiBaseUrl } from '../../api/baseUrl';
import { getHostBridge, NOT_IN_HOST } from '../../api/bridges';
import { startUpdateSchedule as scheduleChecks, UpdaterState, type UpdaterSnapshot } from './store';
import type { Updater } from './updater';

const notInHost: Updater = {
  check: () => Promise.reject(new Error(NOT_IN_HOST)),
  relaunch: () => Promise.reject(new Error(NOT_IN_HOST)),
  bundleType: () => Promise.resolve(null),
};

function originOf(url: unknown): string | null {
  if (typeof url !== 'string' || url === '') return null;
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

/** The service's origin and the release storage's (the host's page configuration names the latter). */
export function allowedDownloadOrigins(
  serviceUrl: string = apiBaseUrl,
  releaseUrl: unknown = globalThis.__VERSARI_CONFIG__?.releaseBaseUrl,
): string[] {
  const origins = [originOf(serviceUrl), originOf(releaseUrl)].filter((o): o is string => o !== null);
  return [...new Set(origins)];
}

let state = new UpdaterState({ updater: notInHost, allowedDownloadOrigins: allowedDownloadOrigins() });
const swapListeners = new Set<() => void>();

/** Installs the desktop layer's updater; the store starts afresh. */
export function configureUpdates(options: {
  updater: Updater;
  allowedDownloadOrigins?: readonly string[];
}): void {
  state = new UpdaterState({
    updater: options.updater,
    allowedDownloadOrigins: options.allowedDownloadOrigins ?? allowedDownloadOrigins(),
  });
  for (const listener of [...swapListeners]) listener();
}

const subscribe = (listener: () => void) => {
  const unsubscribe = state.subscribe(listener);
  let current = unsubscribe;
  const onSwap = () => {
    current();
    current = state.subscribe(listener);
    listener();
  };
  swapListeners.add(onSwap);
  return () => {
    swapListeners.delete(onSwap);
    current();
  };
};

const snapshot = (): UpdaterSnapshot => state.getSnapshot();

export function useUpdaterState(): UpdaterSnapshot {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

export const checkForUpdate = (): Promise<void> => state.checkForUpdate();
export const installUpdate = (): Promise<void> => state.installUpdate();
export const markUpgradeRequired = (): void => state.markUpgradeRequired();
export const startUpdateSchedule = (): (() => void) => scheduleChecks({ checkForUpdate });

function openUrl(url: string): void {
  getHostBridge()
    .invoke('plugin:opener|open_url', { url })
    .catch((error: unknown) => console.error(`Could not open ${url}`, error));
}

/** The service's download page, in the system's browser. */
export function openDownloadPage(): void {
  openUrl(`${apiBaseUrl}/download`);
}

/** The found update's manual download, when it has one. */
export function openManualDownload(): void {
  const url = state.getSnapshot().update?.manualDownloadUrl;
  if (url) openUrl(url);
}

/** The installed version, or null when the host cannot say. */
export async function installedVersion(): Promise<string | null> {
  try {
    const parsed = z
      .string()
      .min(1)
      .safeParse(await getHostBridge().invoke('plugin:app|version'));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

export function openLogFolder(): Promise<void> {
  return getHostBridge().invoke<void>('open_log_folder');
}
