// @vitest-environment happy-dom
import { TRPCClientError } from '@trpc/client';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { setHostBridge } from '../../api/bridges';
import { checkUpgradeRequired } from '../../api/handlers';
import { render, step, type Rendered } from '../toasts/renderForTest';
import { configureUpdates } from './page-store';
import { UPDATE_CHECK_INTERVAL_MS, UPDATE_FIRST_CHECK_MS } from './store';
import { scriptedUpdater } from './test-updater';
import { UpdateBanner } from './UpdateBanner';

const SERVICE = 'https://service.test';

let view: Rendered | null = null;
let script: ReturnType<typeof scriptedUpdater>;

function mount(bundleType: string | null = 'appimage') {
  script = scriptedUpdater(bundleType);
  configureUpdates({ updater: script.updater, allowedDownloadOrigins: [SERVICE] });
  view = render(<UpdateBanner />);
}

const banner = () => view!.container.querySelector('.update-banner');
const text = () => banner()?.querySelector('.update-banner__text')?.textContent ?? null;
// A button's text, or the name of one drawn as an icon.
const label = (b: Element) => b.textContent || b.getAttribute('aria-label');
const buttons = () => [...(banner()?.querySelectorAll('button') ?? [])].map(label);
function click(name: string) {
  const button = [...(banner()?.querySelectorAll('button') ?? [])].find((b) => label(b) === name);
  if (!button) throw new Error(`no button "${name}" in ${buttons().join(', ')}`);
  step(() => button.click());
}
/** Lets promise callbacks run inside act(). */
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
const settle = () => advance(0);

function tooOld() {
  return TRPCClientError.from({
    error: { code: -32000, message: 'Please update', data: { code: 'PRECONDITION_REQUIRED' } },
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

describe('UpdateBanner', () => {
  test('a required update from the first check has no Later; a download without a length shows "…", then installs', async () => {
    mount();
    expect(banner()).toBeNull();
    await advance(UPDATE_FIRST_CHECK_MS - 1);
    expect(script.updater.check).not.toHaveBeenCalled();
    await advance(1);
    expect(script.updater.check).toHaveBeenCalledTimes(1);
    script.checks[0]!.resolve(script.handle('0.2.0', { required: true }));
    await settle();
    expect(text()).toBe('Version 0.2.0 is required.');
    expect(buttons()).toEqual(['Update now', 'Dismiss']);

    click('Update now');
    const install = script.installs[0]!;
    step(() => install.onEvent({ event: 'Started', contentLength: null }));
    expect(text()).toBe('Downloading update…');
    step(() => install.onEvent({ event: 'Progress', chunkLength: 4096 }));
    expect(text()).toBe('Downloading update…');
    step(() => install.onEvent({ event: 'Finished' }));
    expect(text()).toBe('Installing — the app will restart automatically…');
    install.done.resolve();
    await settle();
    expect(script.relaunch).toHaveBeenCalledTimes(1);
    expect(buttons()).toEqual(['Dismiss']);
  });

  test('a download with a length shows its percentage', async () => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    script.checks[0]!.resolve(script.handle('0.2.0'));
    await settle();
    expect(text()).toBe('Version 0.2.0 is available.');
    expect(buttons()).toEqual(['Update now', 'Later', 'Dismiss']);
    click('Update now');
    const install = script.installs[0]!;
    step(() => install.onEvent({ event: 'Started', contentLength: 3000 }));
    expect(text()).toBe('Downloading update — 0%');
    step(() => install.onEvent({ event: 'Progress', chunkLength: 1000 }));
    expect(text()).toBe('Downloading update — 33%');
  });

  test('a too-old client hears so at once, one check runs, and what it finds is required', async () => {
    mount();
    step(() => checkUpgradeRequired(tooOld()));
    expect(banner()?.getAttribute('role')).toBe('alert');
    expect(text()).toBe('This version of Versari is no longer supported.');
    expect(buttons()).toEqual(['Download the latest version', 'Dismiss']);
    expect(script.updater.check).toHaveBeenCalledTimes(1);

    step(() => checkUpgradeRequired(tooOld()));
    expect(script.updater.check).toHaveBeenCalledTimes(1);
    script.checks[0]!.resolve(script.handle('0.2.0'));
    await settle();
    expect(text()).toBe('Version 0.2.0 is required.');
    expect(buttons()).toEqual(['Update now', 'Dismiss']);
  });

  test('"Later" puts an optional update off until a newer one is found', async () => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    script.checks[0]!.resolve(script.handle('0.2.0'));
    await settle();
    click('Later');
    expect(banner()).toBeNull();

    await advance(UPDATE_CHECK_INTERVAL_MS);
    script.checks[1]!.resolve(script.handle('0.2.0'));
    await settle();
    expect(banner()).toBeNull();

    await advance(UPDATE_CHECK_INTERVAL_MS);
    script.checks[2]!.resolve(script.handle('0.2.1'));
    await settle();
    expect(text()).toBe('Version 0.2.1 is available.');
  });

  test('a failed install offers Retry and an allowed manual download; a failed restart reads installed', async () => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    const downloads = [
      { kind: 'appimage', url: `${SERVICE}/download/Versari.AppImage` },
      { kind: 'deb', url: `${SERVICE}/download/versari.deb` },
    ];
    script.checks[0]!.resolve(script.handle('0.2.0', { downloads }));
    await settle();
    click('Update now');
    script.installs[0]!.done.reject(
      new Error('Signature verification failed: the signature does not match the file'),
    );
    await settle();
    expect(banner()?.getAttribute('role')).toBe('alert');
    expect(text()).toBe(
      'Install failed: Signature verification failed: the signature does not match the file.',
    );
    expect(buttons()).toEqual(['Retry', 'Download manually', 'Later', 'Dismiss']);

    click('Retry');
    expect(script.installs).toHaveLength(2);
    expect(text()).toBe('Downloading update…');
    script.relaunch.mockRejectedValueOnce(new Error('Cannot restart: No such file or directory'));
    script.installs[1]!.done.resolve();
    await settle();
    expect(text()).toBe('Update installed — restart Versari to finish.');
    expect(buttons()).toEqual(['Dismiss']);
  });

  // The host's words for a copy run from its build folder: every Retry would end the same.
  const NOT_INSTALLED =
    'this copy of Versari runs from its build folder, not from an installed package, so it cannot install updates itself. Download the new version and install it instead.';

  test.each([
    { copy: 'run from its build folder', bundleType: null },
    { copy: 'of a bundle type the releases do not ship', bundleType: 'rpm' },
  ])('a failed install of a copy $copy offers the download page, not Retry', async ({ bundleType }) => {
    const opened: unknown[] = [];
    setHostBridge({
      invoke: <T,>(command: string, args?: Record<string, unknown>) => {
        if (command === 'plugin:opener|open_url') opened.push(args?.url);
        return Promise.resolve(null as T);
      },
    });
    try {
      mount(bundleType);
      await advance(UPDATE_FIRST_CHECK_MS);
      const downloads = [{ kind: 'appimage', url: `${SERVICE}/download/Versari.AppImage` }];
      script.checks[0]!.resolve(script.handle('0.2.0', { downloads }));
      await settle();
      click('Update now');
      script.installs[0]!.done.reject(new Error(NOT_INSTALLED));
      await settle();
      expect(text()).toBe(`Install failed: ${NOT_INSTALLED}`);
      expect(buttons()).toEqual(['Download the latest version', 'Later', 'Dismiss']);
      click('Download the latest version');
      expect(opened).toEqual(['http://127.0.0.1:8787/download']);
      expect(script.installs).toHaveLength(1);
    } finally {
      setHostBridge(null);
    }
  });

  test('a manual download on a foreign host is not offered, even with an allowed one of the same kind after it', async () => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    const downloads = [
      { kind: 'appimage', url: 'https://elsewhere.test/Versari.AppImage' },
      { kind: 'appimage', url: `${SERVICE}/download/Versari.AppImage` },
    ];
    script.checks[0]!.resolve(script.handle('0.2.0', { downloads, required: true }));
    await settle();
    click('Update now');
    script.installs[0]!.done.reject(new Error('the package download answered status 500'));
    await settle();
    expect(buttons()).toEqual(['Retry', 'Dismiss']);
  });

  test('a failed check shows nothing, and keeps an update found before', async () => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    script.checks[0]!.reject(new Error('Could not fetch a valid release JSON from the remote'));
    await settle();
    expect(banner()).toBeNull();
    await advance(UPDATE_CHECK_INTERVAL_MS);
    script.checks[1]!.resolve(script.handle('0.2.0'));
    await settle();
    await advance(UPDATE_CHECK_INTERVAL_MS);
    script.checks[2]!.reject(new Error('Could not fetch a valid release JSON from the remote'));
    await settle();
    expect(text()).toBe('Version 0.2.0 is available.');
  });

  // Each state the banner can stand in, reached as a user meets it, with the control that puts it away.
  const states: {
    state: string;
    required?: boolean;
    reach(): Promise<void>;
    close: 'Later' | 'Dismiss';
  }[] = [
    { state: 'optional, idle', close: 'Later', reach: async () => {} },
    { state: 'required, idle', required: true, close: 'Dismiss', reach: async () => {} },
    {
      state: 'downloading',
      close: 'Dismiss',
      reach: async () => {
        click('Update now');
        step(() => script.installs[0]!.onEvent({ event: 'Started', contentLength: 10 }));
      },
    },
    {
      state: 'failed, optional',
      close: 'Later',
      reach: async () => {
        click('Update now');
        script.installs[0]!.done.reject(new Error('Permission denied (os error 13)'));
        await settle();
      },
    },
    {
      state: 'failed, required',
      required: true,
      close: 'Dismiss',
      reach: async () => {
        click('Update now');
        script.installs[0]!.done.reject(new Error('Permission denied (os error 13)'));
        await settle();
      },
    },
    {
      state: 'installed, restart failed',
      close: 'Dismiss',
      reach: async () => {
        click('Update now');
        script.relaunch.mockRejectedValueOnce(new Error('Cannot restart'));
        script.installs[0]!.done.resolve();
        await settle();
      },
    },
  ];
  test.each(states)('the banner $state goes with "$close"', async ({ required, reach, close }) => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    script.checks[0]!.resolve(script.handle('0.2.0', { required: required ?? false }));
    await settle();
    await reach();
    expect(banner()).not.toBeNull();
    click(close);
    expect(banner()).toBeNull();
  });

  test('a dismissed download shows again when it fails, and the failure reads as a sentence', async () => {
    mount();
    await advance(UPDATE_FIRST_CHECK_MS);
    script.checks[0]!.resolve(script.handle('0.2.0', { required: true }));
    await settle();
    click('Update now');
    click('Dismiss');
    expect(banner()).toBeNull();
    step(() => script.installs[0]!.onEvent({ event: 'Finished' }));
    expect(banner()).toBeNull();
    script.installs[0]!.done.reject(
      new Error('Failed to move the new image into place: No such file or directory'),
    );
    await settle();
    expect(text()).toBe(
      'Install failed: Failed to move the new image into place: No such file or directory.',
    );
  });

  test('the no-longer-supported notice can be dismissed', async () => {
    mount();
    step(() => checkUpgradeRequired(tooOld()));
    click('Dismiss');
    expect(banner()).toBeNull();
  });

  test('once unmounted, no check runs and a too-old answer marks nothing', async () => {
    mount();
    view!.unmount();
    view = null;
    checkUpgradeRequired(tooOld());
    await advance(UPDATE_FIRST_CHECK_MS * 2);
    expect(script.updater.check).not.toHaveBeenCalled();
  });
});
