import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { readUpdateExtras } from './extras';
import {
  CHECK_TIMEOUT_MS,
  UPDATE_CHECK_INTERVAL_MS,
  UPDATE_FIRST_CHECK_MS,
  UpdaterState,
  downloadPercent,
  startUpdateSchedule,
} from './store';
import type { DownloadEvent, UpdateHandle, Updater } from './updater';

const SERVICE = 'https://service.test';
const RELEASES = 'https://releases.test';

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function handle(
  version: string,
  raw: unknown = {},
  install?: UpdateHandle['downloadAndInstall'],
): UpdateHandle {
  return { version, body: null, rawJson: raw, downloadAndInstall: install ?? (() => Promise.resolve()) };
}

/** An updater whose checks the test answers one by one. */
function fakeUpdater(overrides: Partial<Updater> = {}) {
  const checks: Deferred<UpdateHandle | null>[] = [];
  const updater: Updater = {
    check: vi.fn((timeoutMs: number) => {
      expect(timeoutMs).toBe(CHECK_TIMEOUT_MS);
      const d = deferred<UpdateHandle | null>();
      checks.push(d);
      return d.promise;
    }),
    relaunch: vi.fn(() => Promise.resolve()),
    bundleType: vi.fn(() => Promise.resolve('appimage')),
    ...overrides,
  };
  return { updater, checks };
}

function storeWith(updater: Updater): UpdaterState {
  return new UpdaterState({ updater, allowedDownloadOrigins: [SERVICE, RELEASES] });
}

async function found(state: UpdaterState, checks: Deferred<UpdateHandle | null>[], h: UpdateHandle) {
  const done = state.checkForUpdate();
  checks.at(-1)!.resolve(h);
  await done;
}

describe('UpdaterState checks', () => {
  it('joins a check in flight and starts none during a download', async () => {
    const { updater, checks } = fakeUpdater();
    const state = storeWith(updater);
    const first = state.checkForUpdate();
    const second = state.checkForUpdate();
    expect(second).toBe(first);
    expect(state.getSnapshot().checkState).toBe('checking');
    checks[0]!.resolve(null);
    await first;
    expect(updater.check).toHaveBeenCalledTimes(1);
    expect(state.getSnapshot().checkState).toBe('up-to-date');

    const install = deferred<void>();
    await found(
      state,
      checks,
      handle('0.2.0', {}, () => install.promise),
    );
    const installing = state.installUpdate();
    expect(state.getSnapshot().installState).toBe('downloading');
    await state.checkForUpdate();
    expect(updater.check).toHaveBeenCalledTimes(2);
    install.resolve();
    await installing;
  });

  it('keeps a found update when a later check fails', async () => {
    const { updater, checks } = fakeUpdater();
    const state = storeWith(updater);
    await found(state, checks, handle('0.2.0', { required: true }));
    const again = state.checkForUpdate();
    checks[1]!.reject(new Error('Could not fetch a valid release JSON from the remote'));
    await again;
    expect(state.getSnapshot()).toMatchObject({
      checkState: 'error',
      checkError: 'Could not fetch a valid release JSON from the remote',
      update: { version: '0.2.0', required: true },
    });
    // A rejection that is no Error gives its text.
    const third = state.checkForUpdate();
    checks[2]!.reject('timed out');
    await third;
    expect(state.getSnapshot().checkError).toBe('timed out');
  });

  it('asks the bundle type once, and an unreadable one offers no manual download', async () => {
    const bundleType = vi.fn(() => Promise.reject(new Error('no bundle')));
    const { updater, checks } = fakeUpdater({ bundleType });
    const state = storeWith(updater);
    const raw = { downloads: [{ kind: 'appimage', url: `${SERVICE}/get` }] };
    await found(state, checks, handle('0.2.0', raw));
    await found(state, checks, handle('0.2.1', raw));
    expect(bundleType).toHaveBeenCalledTimes(1);
    expect(state.getSnapshot().update).toEqual({
      version: '0.2.1',
      body: null,
      required: false,
      manualDownloadUrl: null,
      installable: false,
    });
  });
});

describe('UpdaterState upgrade required', () => {
  it('marks once, makes a known and a later found update required, and checks once', async () => {
    const { updater, checks } = fakeUpdater();
    const state = storeWith(updater);
    await found(state, checks, handle('0.2.0'));
    expect(state.getSnapshot().update?.required).toBe(false);

    const seen: boolean[] = [];
    state.subscribe(() => seen.push(state.getSnapshot().upgradeRequired));
    state.markUpgradeRequired();
    expect(seen[0]).toBe(true); // told synchronously
    expect(state.getSnapshot().update?.required).toBe(true);
    state.markUpgradeRequired();
    expect(updater.check).toHaveBeenCalledTimes(2);
    checks[1]!.resolve(handle('0.3.0'));
    await vi.waitFor(() => expect(state.getSnapshot().update?.version).toBe('0.3.0'));
    expect(state.getSnapshot().update?.required).toBe(true);
  });
});

describe('UpdaterState install', () => {
  it('follows the download events and restarts', async () => {
    const { updater, checks } = fakeUpdater();
    const state = storeWith(updater);
    const steps: Array<[string, number, number | null, number | null]> = [];
    state.subscribe(() => {
      const s = state.getSnapshot();
      steps.push([s.installState, s.downloadedBytes, s.totalBytes, downloadPercent(s)]);
    });
    const events: DownloadEvent[] = [
      { event: 'Started', contentLength: 300 },
      { event: 'Progress', chunkLength: 100 },
      { event: 'Progress', chunkLength: 101 },
      { event: 'Finished' },
    ];
    await found(
      state,
      checks,
      handle('0.2.0', {}, async (on) => events.forEach(on)),
    );
    steps.length = 0;
    await state.installUpdate();
    expect(steps).toEqual([
      ['downloading', 0, null, null],
      ['downloading', 0, 300, 0],
      ['downloading', 100, 300, 33],
      ['downloading', 201, 300, 67],
      ['installing', 201, 300, 67],
      ['installing', 201, 300, 67],
    ]);
    expect(updater.relaunch).toHaveBeenCalledTimes(1);
  });

  it('shows no percentage without a length', async () => {
    const { updater, checks } = fakeUpdater();
    const state = storeWith(updater);
    const percents: Array<number | null> = [];
    state.subscribe(() => percents.push(downloadPercent(state.getSnapshot())));
    await found(
      state,
      checks,
      handle('0.2.0', {}, async (on) => {
        on({ event: 'Started', contentLength: null });
        on({ event: 'Progress', chunkLength: 5 });
      }),
    );
    percents.length = 0;
    await state.installUpdate();
    expect(percents.every((p) => p === null)).toBe(true);
    expect(downloadPercent({ downloadedBytes: 0, totalBytes: 0 })).toBeNull();
  });

  it('a failed install keeps the update for Retry; a second request during an install is ignored', async () => {
    const { updater, checks } = fakeUpdater();
    const state = storeWith(updater);
    const attempts: Deferred<void>[] = [];
    const install = vi.fn(() => {
      const d = deferred<void>();
      attempts.push(d);
      return d.promise;
    });
    await found(state, checks, handle('0.2.0', {}, install));
    const first = state.installUpdate();
    void state.installUpdate();
    expect(install).toHaveBeenCalledTimes(1);
    attempts[0]!.reject(new Error('Signature verification failed: the signature does not match the file'));
    await first;
    expect(state.getSnapshot()).toMatchObject({
      installState: 'error',
      installError: 'Signature verification failed: the signature does not match the file',
    });
    expect(updater.relaunch).not.toHaveBeenCalled();
    const retry = state.installUpdate();
    expect(state.getSnapshot()).toMatchObject({
      installState: 'downloading',
      installError: null,
      downloadedBytes: 0,
    });
    attempts[1]!.resolve();
    await retry;
    expect(updater.relaunch).toHaveBeenCalledTimes(1);
  });

  it('a failed restart after a good install reads installed, not failed', async () => {
    const { updater, checks } = fakeUpdater({ relaunch: () => Promise.reject(new Error('exec failed')) });
    const state = storeWith(updater);
    await found(state, checks, handle('0.2.0'));
    await state.installUpdate();
    expect(state.getSnapshot()).toMatchObject({ installState: 'installed', installError: null });
  });

  it('does nothing without a found update', async () => {
    const { updater } = fakeUpdater();
    const state = storeWith(updater);
    await state.installUpdate();
    expect(state.getSnapshot().installState).toBe('idle');
  });
});

describe('startUpdateSchedule', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks 10 s after the start, then every 6 hours, until stopped', () => {
    const state = { checkForUpdate: vi.fn(() => Promise.resolve()) };
    const stop = startUpdateSchedule(state);
    vi.advanceTimersByTime(UPDATE_FIRST_CHECK_MS - 1);
    expect(state.checkForUpdate).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(state.checkForUpdate).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(UPDATE_CHECK_INTERVAL_MS - 1);
    expect(state.checkForUpdate).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(state.checkForUpdate).toHaveBeenCalledTimes(2);
    stop();
    vi.advanceTimersByTime(UPDATE_CHECK_INTERVAL_MS * 3);
    expect(state.checkForUpdate).toHaveBeenCalledTimes(2);
  });

  it('stopped before the first check, never checks', () => {
    const state = { checkForUpdate: vi.fn(() => Promise.resolve()) };
    startUpdateSchedule(state)();
    vi.advanceTimersByTime(UPDATE_CHECK_INTERVAL_MS * 2);
    expect(state.checkForUpdate).not.toHaveBeenCalled();
  });
});

describe('readUpdateExtras', () => {
  it.each([
    ['required exactly true', { required: true }, 'appimage', true, null],
    ['required as text', { required: 'true' }, 'appimage', false, null],
    ['no object', [1, 2], 'appimage', false, null],
    ['null', null, 'appimage', false, null],
    [
      'an allowed address of this kind',
      { downloads: [{ kind: 'appimage', url: `${RELEASES}/v.AppImage` }] },
      'appimage',
      false,
      `${RELEASES}/v.AppImage`,
    ],
    ['another kind only', { downloads: [{ kind: 'deb', url: `${SERVICE}/v.deb` }] }, 'appimage', false, null],
    [
      'a foreign host first, an allowed one second',
      {
        downloads: [
          { kind: 'deb', url: 'https://elsewhere.test/v.deb' },
          { kind: 'deb', url: `${SERVICE}/v.deb` },
        ],
      },
      'deb',
      false,
      null,
    ],
    ['downloads not a list', { downloads: { kind: 'deb', url: `${SERVICE}/v.deb` } }, 'deb', false, null],
    ['a broken address', { downloads: ['x', { kind: 'deb', url: 'not a url' }] }, 'deb', false, null],
    [
      'same host, other port',
      { downloads: [{ kind: 'deb', url: 'https://service.test:8443/v.deb' }] },
      'deb',
      false,
      null,
    ],
    ['no bundle type', { downloads: [{ kind: 'deb', url: `${SERVICE}/v.deb` }] }, null, false, null],
  ])('%s', (_name, raw, bundleType, required, url) => {
    expect(readUpdateExtras(raw, bundleType, [SERVICE, RELEASES])).toEqual({
      required,
      manualDownloadUrl: url,
    });
  });
});

describe('the download kind of each bundle type', () => {
  // One entry of every kind a manifest might name, each at an address of its own.
  const everyKind = {
    downloads: ['msi', 'dmg', 'app', 'appimage', 'deb', 'nsis', 'rpm', 'exe'].map((kind) => ({
      kind,
      url: `${RELEASES}/v.${kind}`,
    })),
  };
  it.each([
    ['msi', 'msi'],
    ['app', 'dmg'],
    ['appimage', 'appimage'],
    ['deb', 'deb'],
    ['nsis', null],
    ['rpm', null],
    ['DEB', null],
    ['constructor', null],
    [null, null],
  ])('%s: %s', (bundleType, kind) => {
    expect(readUpdateExtras(everyKind, bundleType, [SERVICE, RELEASES]).manualDownloadUrl).toBe(
      kind === null ? null : `${RELEASES}/v.${kind}`,
    );
  });
});
