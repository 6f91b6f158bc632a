import { describe, expect, test } from 'vitest';

import {
  appVersion,
  bundleType,
  currentWindow,
  HOST_UNAVAILABLE,
  invoke,
  isInHost,
  listen,
  openUrl,
  restart,
  setSpellCheckLanguages,
} from './index';

// A plain runtime with no bridge: what the page sees in a browser or a unit test.
describe('outside the host', () => {
  test('isInHost is false', () => {
    expect(isInHost()).toBe(false);
  });

  test.each(['client_platform', 'plugin:app|version', 'plugin:window'])(
    'invoke(%s) rejects',
    async (command) => {
      await expect(invoke(command)).rejects.toThrow(new Error(HOST_UNAVAILABLE));
    },
  );

  test('the helpers resolve as no-ops', async () => {
    const win = currentWindow();
    await expect(win.minimize()).resolves.toBeUndefined();
    await expect(win.toggleMaximize()).resolves.toBeUndefined();
    await expect(win.close()).resolves.toBeUndefined();
    await expect(win.destroy()).resolves.toBeUndefined();
    await expect(win.startDragging()).resolves.toBeUndefined();
    await expect(win.isMaximized()).resolves.toBe(false);
    await expect(appVersion()).resolves.toBeNull();
    await expect(bundleType()).resolves.toBeNull();
    await expect(openUrl('https://versari.test')).resolves.toBeUndefined();
    await expect(restart()).resolves.toBeUndefined();
    await expect(setSpellCheckLanguages(['en-US'])).resolves.toBeUndefined();
    const stop = await listen('download-progress', () => {});
    expect(() => stop()).not.toThrow();
    const stopClose = await win.onCloseRequest(() => {});
    expect(() => stopClose()).not.toThrow();
  });
});
