// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { defaultSection } from '../prefs';
import { setNotificationHandler } from '../shell/toasts/notify';
import { render, type Rendered } from '../shell/toasts/renderForTest';
import { lastAutoBackupAtKey } from '../storage';
import { isCloudProvider } from '../storage/providers';
import { isScheduledBackupDue, readLastAutoBackupAt, type BackupSyncPrefs } from './autoBackupRules';
import { useAutoBackup, type AutoBackupDeps } from './useAutoBackup';

const ACCOUNT = 'acc-backup';
const MINUTE = 60_000;
const START = Date.parse('2026-05-01T10:00:00Z');

interface Run {
  sync: BackupSyncPrefs;
  backups: { songId: string; provider: string; basePath?: string }[];
  backupAlls: { provider: string; basePath?: string; since?: number }[];
  toasts: string[];
  warnings: unknown[][];
  save(songId: string): void;
  view: Rendered;
  /** Ends a call that hangs, as the page's end would (nothing after it sees an answer). */
  abandon?: () => void;
}

let run: Run | null = null;
let stopToasts: (() => void) | null = null;

function mount(
  sync: Partial<BackupSyncPrefs>,
  options: {
    succeeded?: number;
    fails?: boolean;
    /** The call ends without an answer, as when the service stops mid-run. */
    unanswered?: boolean;
    /** The call never ends, as when the window is killed before the answer. */
    hangs?: boolean;
    enabled?: boolean;
    ownConnections?: boolean;
    openSyncSettings?: () => void;
  } = {},
): Run {
  const backups: Run['backups'] = [];
  const backupAlls: Run['backupAlls'] = [];
  const toasts: string[] = [];
  const warnings: unknown[][] = [];
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => void warnings.push(args));
  stopToasts = setNotificationHandler((kind, message) => toasts.push(`${kind}: ${message}`));
  const current: Run = {
    sync: { ...defaultSection('sync'), ...sync },
    backups,
    backupAlls,
    toasts,
    warnings,
    save: () => {},
    view: undefined as unknown as Rendered,
  };
  const deps: AutoBackupDeps = {
    sync: () => current.sync,
    ...(options.openSyncSettings ? { openSyncSettings: options.openSyncSettings } : {}),
    now: () => Date.now(),
    // Unless the account's own stored connections are asked for, every cloud drive is connected.
    ...(options.ownConnections
      ? {}
      : {
          accessToken: async (_account: string, provider: string) =>
            isCloudProvider(provider) ? `token-for-${provider}` : undefined,
        }),
    backup: async (input) => {
      backups.push(input);
      if (options.fails) throw new Error('service down');
      return { success: true };
    },
    backupAll: async (input) => {
      backupAlls.push(input);
      if (options.fails) throw new Error('service down');
      if (options.unanswered) throw new TypeError('Load failed');
      if (options.hangs)
        return new Promise((_, reject) => (current.abandon = () => reject(new Error('gone'))));
      return { succeeded: options.succeeded ?? 2, failed: 0 };
    },
  };
  function Frame() {
    const { noteSongSaved } = useAutoBackup(options.enabled ?? true, ACCOUNT, deps);
    current.save = noteSongSaved;
    return null;
  }
  current.view = render(<Frame />);
  run = current;
  return current;
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const stored = () => localStorage.getItem(lastAutoBackupAtKey(ACCOUNT));

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  localStorage.clear();
});
afterEach(() => {
  run?.view.unmount();
  run = null;
  stopToasts?.();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

test.each([
  { frequency: 'daily', last: null, due: true },
  { frequency: 'hourly', last: START - 59 * MINUTE, due: false },
  { frequency: 'hourly', last: START - 60 * MINUTE, due: true },
  { frequency: 'weekly', last: START - 6 * 24 * 60 * MINUTE, due: false },
  { frequency: 'on-save', last: null, due: false },
  { frequency: 'manual', last: null, due: false },
  { frequency: 'constructor', last: null, due: false },
] as const)('a "$frequency" schedule last run at $last is due: $due', ({ frequency, last, due }) => {
  const sync = {
    ...defaultSection('sync'),
    backupFrequency: frequency as BackupSyncPrefs['backupFrequency'],
  };
  expect(isScheduledBackupDue(sync, last, START)).toBe(due);
  expect(isScheduledBackupDue({ ...sync, autoBackup: false }, null, START)).toBe(false);
});

test.each([
  { text: 'abc', read: null },
  { text: '', read: null },
  { text: 'Infinity', read: null },
  { text: '1700000000000', read: 1_700_000_000_000 },
])('a stored last time "$text" reads as $read', ({ text, read }) => {
  localStorage.setItem(lastAutoBackupAtKey(ACCOUNT), text);
  expect(readLastAutoBackupAt(ACCOUNT)).toBe(read);
});

test('"daily" with no time backs up all songs at mount, stores the time and says how many', async () => {
  const r = mount({ backupFrequency: 'daily', backupProvider: 'dropbox', backupLocationPath: 'Versari' });
  await advance(0);
  expect(r.backupAlls).toEqual([
    { provider: 'dropbox', basePath: 'Versari', accessToken: 'token-for-dropbox' },
  ]);
  expect(stored()).toBe(String(START));
  expect(r.toasts).toEqual(['backupComplete: Backed up 2 songs']);
  await advance(24 * 60 * MINUTE - 1);
  expect(r.backupAlls).toHaveLength(1);
  await advance(10 * MINUTE);
  expect(r.backupAlls).toHaveLength(2);
});

test('a stored time "abc" counts as none: the check at mount backs up', async () => {
  localStorage.setItem(lastAutoBackupAtKey(ACCOUNT), 'abc');
  const r = mount({ backupFrequency: 'weekly' }, { succeeded: 1 });
  await advance(0);
  expect(r.backupAlls).toEqual([{ provider: 'local' }]);
  expect(r.toasts).toEqual(['backupComplete: Backed up 1 song']);
});

test('"hourly" 59 minutes after the last backup waits; it runs at the first check after 60 minutes', async () => {
  localStorage.setItem(lastAutoBackupAtKey(ACCOUNT), String(START - 59 * MINUTE));
  const r = mount({ backupFrequency: 'hourly' });
  await advance(0);
  expect(r.backupAlls).toHaveLength(0);
  await advance(10 * MINUTE);
  expect(r.backupAlls).toHaveLength(1);
  expect(stored()).toBe(String(START + 10 * MINUTE));
});

test("a scheduled backup left without an answer says so, not the browser's own words", async () => {
  const r = mount({ backupFrequency: 'hourly' }, { unanswered: true });
  await advance(0);
  expect(stored()).toBeNull();
  expect(r.toasts).toEqual([
    'syncError: Backup failed: the service could not be reached or stopped answering. The backup is tried again at the next check, every 10 minutes.',
  ]);
});

test('a failed scheduled backup stores no time, says why, and is tried again at the next check', async () => {
  const r = mount({ backupFrequency: 'hourly' }, { fails: true });
  await advance(0);
  expect(r.backupAlls).toHaveLength(1);
  expect(stored()).toBeNull();
  expect(r.toasts).toEqual(['syncError: Backup failed: service down']);
  expect(r.warnings[0]?.[0]).toBe('[auto-backup] scheduled backup failed:');
  await advance(10 * MINUTE);
  expect(r.backupAlls).toHaveLength(2);
});

test('a run whose window went before its answer goes again from its start; after a finished run, whole', async () => {
  const killed = mount({ backupFrequency: 'daily' }, { hangs: true });
  await advance(0);
  expect(killed.backupAlls).toEqual([{ provider: 'local' }]);
  killed.view.unmount();
  run = null;
  stopToasts?.();
  await act(async () => killed.abandon?.());

  vi.setSystemTime(START + MINUTE);
  const next = mount({ backupFrequency: 'daily' });
  await advance(0);
  // The service leaves out what the first run backed up since its start, unless changed after.
  expect(next.backupAlls).toEqual([{ provider: 'local', since: START }]);
  expect(stored()).toBe(String(START + MINUTE));
  await advance(24 * 60 * MINUTE);
  expect(next.backupAlls).toEqual([{ provider: 'local', since: START }, { provider: 'local' }]);
});

test('a scheduled backup of 0 songs stores the time without a toast', async () => {
  const r = mount({ backupFrequency: 'daily' }, { succeeded: 0 });
  await advance(0);
  expect(stored()).toBe(String(START));
  expect(r.toasts).toEqual([]);
});

test('five quick saves of one song give one backup 5 s after the last; two songs give two', async () => {
  const r = mount({ backupFrequency: 'on-save', backupProvider: 'onedrive' });
  for (let i = 0; i < 5; i += 1) {
    if (i > 0) await advance(4_000);
    r.save('song_a');
  }
  await advance(2_000);
  r.save('song_b');
  await advance(2_999);
  expect(r.backups).toEqual([]);
  await advance(1);
  const onedrive = { provider: 'onedrive', accessToken: 'token-for-onedrive' };
  expect(r.backups).toEqual([{ songId: 'song_a', ...onedrive }]);
  await advance(2_000);
  expect(r.backups).toEqual([
    { songId: 'song_a', ...onedrive },
    { songId: 'song_b', ...onedrive },
  ]);
  expect(r.toasts).toEqual(['backupComplete: Song backed up', 'backupComplete: Song backed up']);
  // The on-save trigger never runs the schedule, nor stores its time.
  expect(r.backupAlls).toEqual([]);
  expect(stored()).toBeNull();
});

test.each([
  { name: '"manual"', sync: { backupFrequency: 'manual' as const }, enabled: true },
  {
    name: 'automatic backup off',
    sync: { backupFrequency: 'realtime' as const, autoBackup: false },
    enabled: true,
  },
  { name: 'the hook disabled', sync: { backupFrequency: 'on-save' as const }, enabled: false },
])('with $name a save backs up nothing', async ({ sync, enabled }) => {
  const r = mount(sync, { enabled });
  r.save('song_a');
  await advance(10 * MINUTE);
  expect(r.backups).toEqual([]);
  expect(r.backupAlls).toEqual([]);
});

test('a change of frequency applies at the next save; unmounting cancels a pending backup', async () => {
  const r = mount({ backupFrequency: 'manual' });
  r.save('song_a');
  await advance(5_000);
  expect(r.backups).toEqual([]);
  r.sync = { ...r.sync, backupFrequency: 'realtime' };
  r.save('song_a');
  await advance(5_000);
  expect(r.backups).toEqual([{ songId: 'song_a', provider: 'local' }]);
  r.save('song_a');
  await advance(2_000);
  r.view.unmount();
  run = null;
  await advance(10_000);
  expect(r.backups).toHaveLength(1);
});

test('a failed on-save backup warns and shows no toast', async () => {
  const r = mount({ backupFrequency: 'on-save' }, { fails: true });
  r.save('song_a');
  await advance(5_000);
  expect(r.backups).toHaveLength(1);
  expect(r.toasts).toEqual([]);
  expect(r.warnings[0]?.[0]).toBe('[auto-backup] on-save backup failed:');
});

test("a cloud drive goes through the account's stored connection; without one the service is not asked", async () => {
  localStorage.setItem(
    `vr_oauth_google-drive:${ACCOUNT}`,
    JSON.stringify({ accessToken: 'stored-drive-token', provider: 'google-drive' }),
  );
  const connected = mount(
    { backupFrequency: 'daily', backupProvider: 'google-drive', backupLocationPath: 'Songs' },
    { ownConnections: true },
  );
  await advance(0);
  expect(connected.backupAlls).toEqual([
    { provider: 'google-drive', basePath: 'Songs', accessToken: 'stored-drive-token' },
  ]);
  connected.view.unmount();
  run = null;
  stopToasts?.();
  localStorage.clear();

  const r = mount({ backupFrequency: 'daily', backupProvider: 'dropbox' }, { ownConnections: true });
  await advance(0);
  expect(r.backupAlls).toEqual([]);
  expect(stored()).toBeNull();
  expect(r.toasts).toEqual(['info: Backups to Dropbox are paused: connect it in Settings > Sync & Backup.']);
  // Said once for the session: the save that cannot back up either adds a warning only.
  r.sync = { ...r.sync, backupFrequency: 'on-save' };
  r.save('song_a');
  await advance(5_000);
  expect(r.backups).toEqual([]);
  expect(r.toasts).toHaveLength(1);
  expect(r.warnings.map((warning) => warning[0])).toEqual([
    '[auto-backup] scheduled backup failed:',
    '[auto-backup] on-save backup failed:',
  ]);
});

test('saves that cannot back up for want of a connection say so once a session, with the way to connect', async () => {
  let opened = 0;
  const actions: (() => void)[] = [];
  const session = () => {
    const r = mount(
      { backupFrequency: 'on-save', backupProvider: 'onedrive' },
      { ownConnections: true, openSyncSettings: () => (opened += 1) },
    );
    stopToasts?.();
    stopToasts = setNotificationHandler((kind, message, action) => {
      r.toasts.push(`${kind}: ${message}`);
      if (action) actions.push(action.run);
    });
    return r;
  };
  const first = session();
  first.save('song_a');
  await advance(5_000);
  first.save('song_b');
  await advance(5_000);
  expect(first.backups).toEqual([]);
  expect(first.toasts).toEqual([
    'info: Backups to Microsoft OneDrive are paused: connect it in Settings > Sync & Backup.',
  ]);
  first.view.unmount();

  // Signed in again: the new session tells it again, once.
  const second = session();
  second.save('song_a');
  await advance(5_000);
  expect(second.toasts).toHaveLength(1);
  expect(actions).toHaveLength(2);
  actions[1]!();
  expect(opened).toBe(1);
});
