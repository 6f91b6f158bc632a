// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';

import { setHostBridge } from '../../api/bridges';
import { render, step, type Rendered } from '../toasts/renderForTest';
import { configureUpdates, markUpgradeRequired } from './page-store';
import { scriptedUpdater } from './test-updater';
import { UpdatesPage } from './UpdatesPage';

let view: Rendered | null = null;
let script: ReturnType<typeof scriptedUpdater>;
let hostCalls: { command: string; args?: Record<string, unknown> }[];
let hostAnswers: Record<string, () => Promise<unknown>>;

async function mount(bundleType: string | null = 'deb') {
  script = scriptedUpdater(bundleType);
  configureUpdates({ updater: script.updater, allowedDownloadOrigins: ['https://service.test'] });
  view = render(<UpdatesPage />);
  await settle();
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

const page = () => view!.container;
const lines = () =>
  [
    ...page().querySelectorAll(
      '.updates-page__version, .updates-panel__status, .updates-panel__alert, .updates-panel__title',
    ),
  ].map((el) => el.textContent);
const button = (label: string) =>
  [...page().querySelectorAll('button')].find((b) => b.textContent === label) as
    HTMLButtonElement | undefined;
function click(label: string) {
  const b = button(label);
  if (!b) throw new Error(`no button "${label}"`);
  step(() => b.click());
}

beforeEach(() => {
  hostCalls = [];
  hostAnswers = { 'plugin:app|version': () => Promise.resolve('0.1.5') };
  setHostBridge({
    invoke: <T,>(command: string, args?: Record<string, unknown>) => {
      hostCalls.push({ command, ...(args ? { args } : {}) });
      const answer = hostAnswers[command];
      return (answer ? answer() : Promise.resolve(null)) as Promise<T>;
    },
  });
});

afterEach(() => {
  view?.unmount();
  view = null;
  setHostBridge(null);
});

describe('UpdatesPage', () => {
  test('opening it reads the version and checks; no update reads up to date', async () => {
    await mount();
    expect(script.updater.check).toHaveBeenCalledTimes(1);
    expect(lines()).toEqual(['Current version: 0.1.5 (direct download)', 'Checking for updates…']);
    expect(button('Check for Updates')!.disabled).toBe(true);
    script.checks[0]!.resolve(null);
    await settle();
    expect(lines()).toEqual(['Current version: 0.1.5 (direct download)', 'You’re up to date.']);
    expect(button('Check for Updates')!.disabled).toBe(false);
  });

  test('an unreadable version reads "—"; a failed check says why', async () => {
    hostAnswers['plugin:app|version'] = () => Promise.reject(new Error('no host'));
    await mount();
    script.checks[0]!.reject(new Error('Updater does not have any endpoints set.'));
    await settle();
    expect(lines()).toEqual([
      'Current version: — (direct download)',
      'Couldn’t check for updates: Updater does not have any endpoints set.',
    ]);
  });

  test('a found update shows its notes and installs; a failed install offers Retry and the manual download', async () => {
    await mount();
    const downloads = [{ kind: 'deb', url: 'https://service.test/download/versari.deb' }];
    script.checks[0]!.resolve(script.handle('0.2.0', { downloads }, 'Fixes\n- one'));
    await settle();
    expect(lines()).toEqual(['Current version: 0.1.5 (direct download)', 'Version 0.2.0 is available.']);
    expect(page().querySelector('pre.updates-panel__body')?.textContent).toBe('Fixes\n- one');
    click('Download & Install');
    step(() => script.installs[0]!.onEvent({ event: 'Started', contentLength: 200 }));
    step(() => script.installs[0]!.onEvent({ event: 'Progress', chunkLength: 50 }));
    expect(lines()).toContain('Downloading — 25%');
    expect(button('Download & Install')).toBeUndefined();

    script.installs[0]!.done.reject(new Error('pkexec ended with status 126'));
    await settle();
    expect(lines()).toContain(
      'Install failed: pkexec ended with status 126. Try again, or download the latest release manually.',
    );
    click('Download manually');
    expect(hostCalls.at(-1)).toEqual({
      command: 'plugin:opener|open_url',
      args: { url: 'https://service.test/download/versari.deb' },
    });
    click('Retry');
    expect(script.installs).toHaveLength(2);
  });

  test('a failed install of a copy run from its build folder offers the download page, not Retry', async () => {
    await mount(null);
    script.checks[0]!.resolve(script.handle('0.2.0'));
    await settle();
    click('Download & Install');
    script.installs[0]!.done.reject(
      new Error(
        'this copy of Versari runs from its build folder, not from an installed package, so it cannot install updates itself. Download the new version and install it instead.',
      ),
    );
    await settle();
    expect(lines()).toContain(
      'Install failed: this copy of Versari runs from its build folder, not from an installed package, so it cannot install updates itself. Download the new version and install it instead.',
    );
    expect(button('Retry')).toBeUndefined();
    click('Download the latest version');
    expect(hostCalls.at(-1)).toEqual({
      command: 'plugin:opener|open_url',
      args: { url: 'http://127.0.0.1:8787/download' },
    });
  });

  test('a too-old client without an update is told so after the check', async () => {
    await mount();
    step(() => markUpgradeRequired());
    script.checks[0]!.resolve(null);
    await settle();
    expect(lines()).toEqual([
      'Current version: 0.1.5 (direct download)',
      'This version of Versari is no longer supported.Download the latest version',
    ]);
    click('Download the latest version');
    expect(hostCalls.at(-1)).toEqual({
      command: 'plugin:opener|open_url',
      args: { url: 'http://127.0.0.1:8787/download' },
    });
  });

  test('"Open log folder" shows the host\'s refusal until the next press', async () => {
    await mount();
    hostAnswers.open_log_folder = () => Promise.reject(new Error('No application to open the folder'));
    click('Open log folder');
    await settle();
    expect(page().querySelector('.updates-page [role="alert"]:last-child')?.textContent).toBe(
      'No application to open the folder',
    );
    hostAnswers.open_log_folder = () => Promise.resolve(null);
    click('Open log folder');
    await settle();
    expect([...page().querySelectorAll('[role="alert"]')].map((el) => el.textContent)).not.toContain(
      'No application to open the folder',
    );
    expect(hostCalls.filter((c) => c.command === 'open_log_folder')).toHaveLength(2);
  });
});
