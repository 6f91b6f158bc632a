// The update store's way to the host's updater plug-in.
import type { Updater } from '@versari/core/shell/updates/updater.ts';
import { bundleType, checkForUpdate, restart } from '@versari/framework';

export const desktopUpdater: Updater = {
  async check(timeoutMs) {
    const update = await checkForUpdate({ timeout: timeoutMs });
    if (!update) return null;
    return {
      version: update.version,
      body: update.body,
      rawJson: update.rawJson,
      downloadAndInstall: (onEvent) => update.downloadAndInstall(onEvent),
    };
  },
  relaunch: () => restart(),
  bundleType: () => bundleType(),
};
