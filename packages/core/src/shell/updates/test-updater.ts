// A scripted updater for the banner and page tests: each check and each install waits for the test.
import { vi } from 'vitest';

import type { DownloadEvent, UpdateHandle, Updater } from './updater';

export interface Pending<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function scriptedUpdater(bundleType: string | null = 'appimage') {
  const checks: Pending<UpdateHandle | null>[] = [];
  const installs: { onEvent: (event: DownloadEvent) => void; done: Pending<void> }[] = [];
  const relaunch = vi.fn(() => Promise.resolve());
  const updater: Updater = {
    check: vi.fn(
      () =>
        new Promise<UpdateHandle | null>((resolve, reject) => {
          checks.push({ resolve, reject });
        }),
    ),
    relaunch,
    bundleType: () => Promise.resolve(bundleType),
  };
  const handle = (version: string, raw: unknown = {}, body: string | null = null): UpdateHandle => ({
    version,
    body,
    rawJson: raw,
    downloadAndInstall: (onEvent) =>
      new Promise<void>((resolve, reject) => {
        installs.push({ onEvent, done: { resolve, reject } });
      }),
  });
  return { updater, checks, installs, relaunch, handle };
}
