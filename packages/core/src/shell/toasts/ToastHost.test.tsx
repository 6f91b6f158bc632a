// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { defaultSection } from '../../prefs';
import type { GoalsPrefs } from '../goals/prefs';
import { forgetGoalsTracker, getGoalsTracker } from '../goals/tracker';
import { notify, setNotificationHandler, shouldNotify, type ToastKind } from './notify';
import { render, step, type Rendered } from './renderForTest';
import type { SystemNotifier } from './systemNotifier';
import { ToastHost, type NotificationPrefs } from './ToastHost';

const notifications: NotificationPrefs = defaultSection('notifications');

const goals: GoalsPrefs = defaultSection('goals');

function notifierDouble(permission: ReturnType<SystemNotifier['permission']>) {
  const calls = { shown: [] as string[][], requests: 0 };
  const notifier: SystemNotifier = {
    permission: () => permission,
    request: async () => {
      calls.requests += 1;
      return permission === 'unsupported' ? 'unsupported' : 'default';
    },
    show: (title, body) => {
      calls.shown.push([title, body]);
      return true;
    },
  };
  return { notifier, calls };
}

let view: Rendered | null = null;
const silent = notifierDouble('denied').notifier;

function mount(prefs: Partial<NotificationPrefs> = {}, notifier = silent, accountId = 'u1') {
  view = render(
    <ToastHost
      accountId={accountId}
      notificationPrefs={{ ...notifications, ...prefs }}
      goalsPrefs={goals}
      notifier={notifier}
    />,
  );
  return view;
}
const shown = () =>
  [...(view?.container.querySelectorAll('.toast-host-toast') ?? [])].map((el) => el.textContent);
const raise = (kind: ToastKind | string, message: string) => step(() => notify(kind as ToastKind, message));

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2026, 4, 6, 8, 0) });
  localStorage.clear();
  forgetGoalsTracker('u1');
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

describe('the handler slot', () => {
  test('a stale unregister leaves the newer handler in place', () => {
    const first = vi.fn();
    const second = vi.fn();
    const unregisterFirst = setNotificationHandler(first);
    const unregisterSecond = setNotificationHandler(second);
    unregisterFirst();
    notify('info', 'a');
    expect(second).toHaveBeenCalledWith('info', 'a');
    expect(first).not.toHaveBeenCalled();
    unregisterSecond();
    notify('info', 'b');
    expect(second).toHaveBeenCalledTimes(1);
  });

  test('a toast without a host is dropped, not kept for the next host', () => {
    raise('info', 'nobody listens');
    mount();
    expect(shown()).toEqual([]);
    raise('info', 'heard');
    expect(shown()).toEqual(['heard']);
  });

  test.each([
    { kind: 'syncError', patch: {}, expected: true },
    { kind: 'syncError', patch: { syncErrorNotification: false }, expected: false },
    { kind: 'syncError', patch: { enabled: false }, expected: false },
    { kind: 'autoSave', patch: {}, expected: false },
    { kind: 'autoSave', patch: { autoSaveNotification: true }, expected: true },
    { kind: 'toString', patch: {}, expected: false },
    { kind: 'info', patch: {}, expected: false },
  ])('shouldNotify($kind) with $patch is $expected', ({ kind, patch, expected }) => {
    expect(shouldNotify({ ...notifications, ...patch }, kind)).toBe(expected);
  });
});

describe('ToastHost', () => {
  test('a fourth toast pushes out the first at once; each leaves after its duration', () => {
    mount();
    raise('info', 'one');
    step(() => vi.advanceTimersByTime(1000));
    raise('info', 'two');
    raise('info', 'three');
    raise('info', 'four');
    expect(shown()).toEqual(['two', 'three', 'four']);
    step(() => vi.advanceTimersByTime(3999));
    expect(shown()).toEqual(['two', 'three', 'four']);
    step(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual([]);
  });

  test('the kind gate: syncError obeys its flag while info still shows; unknown kinds never show', () => {
    mount({ syncErrorNotification: false });
    raise('syncError', 'sync failed');
    raise('info', 'saved');
    raise('celebration', 'never');
    expect(shown()).toEqual(['saved']);
  });

  test('with notifications disabled nothing shows, reminders and reports included', () => {
    const { notifier, calls } = notifierDouble('granted');
    step(() => vi.setSystemTime(new Date(2026, 4, 6, 10, 0)));
    mount({ enabled: false, dailyWritingReminder: true, weeklyProgressReport: true }, notifier);
    raise('info', 'hello');
    raise('syncError', 'oops');
    step(() => vi.advanceTimersByTime(120_000));
    expect(shown()).toEqual([]);
    expect(calls.shown).toEqual([]);
    expect(localStorage.length).toBe(0);
  });

  test('a changed duration leaves running timers alone and applies to new toasts', () => {
    mount({ notificationDurationMs: 4000 });
    raise('info', 'old');
    view!.rerender(
      <ToastHost
        accountId="u1"
        notificationPrefs={{ ...notifications, notificationDurationMs: 8000 }}
        goalsPrefs={goals}
        notifier={silent}
      />,
    );
    raise('info', 'new');
    step(() => vi.advanceTimersByTime(4000));
    expect(shown()).toEqual(['new']);
    step(() => vi.advanceTimersByTime(4000));
    expect(shown()).toEqual([]);
  });

  test.each([
    { position: 'top-left', expected: 'toast-host--top-left' },
    { position: 'top-center', expected: 'toast-host--top-center' },
    { position: 'middle', expected: 'toast-host--bottom-right' },
  ])('position $position gives $expected', ({ position, expected }) => {
    mount({ notificationPosition: position });
    const host = view!.container.firstElementChild!;
    expect(host.className).toBe(`toast-host ${expected}`);
    expect(host.getAttribute('role')).toBe('status');
  });

  test('unmounting empties the slot; an older host going away leaves the newer one in it', () => {
    const spy = vi.fn();
    setNotificationHandler(spy);
    mount();
    view!.unmount();
    view = null;
    raise('info', 'after');
    expect(spy).not.toHaveBeenCalled();

    const older = mount();
    const newer = mount();
    older.unmount();
    raise('info', 'still shown');
    expect([...newer.container.querySelectorAll('.toast-host-toast')].map((el) => el.textContent)).toEqual([
      'still shown',
    ]);
  });
});

describe('reminders', () => {
  test('daily reminder with permission granted: a system notification and no toast, once a day', () => {
    const { notifier, calls } = notifierDouble('granted');
    mount({ dailyWritingReminder: true }, notifier);
    expect(calls.shown).toEqual([]);
    step(() => vi.advanceTimersByTime(60 * 60_000));
    expect(calls.shown).toEqual([['Versari', 'Time to write — keep your streak going!']]);
    expect(shown()).toEqual([]);
    expect(new Date(localStorage.getItem('versari_daily_reminder_shown_at:u1')!).getHours()).toBe(9);
    step(() => vi.advanceTimersByTime(10 * 60 * 60_000));
    expect(calls.shown).toHaveLength(1);
  });

  test.each([
    { permission: 'default' as const, requests: 1 },
    { permission: 'denied' as const, requests: 0 },
    { permission: 'unsupported' as const, requests: 0 },
  ])(
    'daily reminder with permission $permission: a toast, and $requests request',
    ({ permission, requests }) => {
      step(() => vi.setSystemTime(new Date(2026, 4, 6, 9, 30)));
      const { notifier, calls } = notifierDouble(permission);
      mount({ dailyWritingReminder: true }, notifier);
      expect(shown()).toEqual(['Time to write — keep your streak going!']);
      expect(calls.requests).toBe(requests);
      expect(calls.shown).toEqual([]);
    },
  );

  test('a reminder already shown today, stored by an earlier run, is not shown again', () => {
    step(() => vi.setSystemTime(new Date(2026, 4, 6, 12, 0)));
    localStorage.setItem('versari_daily_reminder_shown_at:u1', new Date(2026, 4, 6, 9, 0).toISOString());
    localStorage.setItem('versari_daily_reminder_shown_at:u2', 'not a time');
    mount({ dailyWritingReminder: true });
    expect(shown()).toEqual([]);
    view!.unmount();
    mount({ dailyWritingReminder: true }, silent, 'u2');
    expect(shown()).toEqual(['Time to write — keep your streak going!']);
  });

  test.each([
    { songs: 0, text: 'This week: 12 words, 0 songs created.' },
    { songs: 1, text: 'This week: 12 words, 1 song created.' },
    { songs: 2, text: 'This week: 12 words, 2 songs created.' },
  ])('weekly report with $songs songs', ({ songs, text }) => {
    const tracker = getGoalsTracker('u1');
    tracker.recordWords(12, 30);
    for (let i = 0; i < songs; i++) tracker.recordSongCreated();
    mount({ weeklyProgressReport: true, weeklyReportDay: 'wednesday' });
    expect(shown()).toEqual([text]);
    expect(localStorage.getItem('versari_weekly_report_shown_at:u1')).toBe(
      new Date(2026, 4, 6, 8, 0).toISOString(),
    );
  });
});
