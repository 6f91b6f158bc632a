import { useCallback, useEffect, useRef, useState } from 'react';

import type { GoalNotificationPrefs, GoalsPrefs } from '../goals/prefs';
import { isDailyReminderDue, isWeeklyReportDue } from '../goals/reminders';
import { getGoalsTracker } from '../goals/tracker';
import { dailyReminderShownAtKey, readLocal, weeklyReportShownAtKey, writeLocal } from '../../storage';
import { beep } from './beep';
import { isToastShown, setNotificationHandler, type ToastAction, type ToastPrefs } from './notify';
import { systemNotifier, type SystemNotifier } from './systemNotifier';
import './toasts.css';

export type NotificationPrefs = ToastPrefs & GoalNotificationPrefs;

export interface ToastHostProps {
  accountId: string;
  notificationPrefs: NotificationPrefs;
  goalsPrefs: GoalsPrefs;
  /** The system's notifications; the browser's own unless a test passes a double. */
  notifier?: SystemNotifier;
}

export interface Toast {
  id: number;
  message: string;
  action?: ToastAction;
}

export const MAX_TOASTS = 3;
export const REMINDER_CHECK_MS = 60_000;
export const DAILY_REMINDER_TEXT = 'Time to write — keep your streak going!';

const POSITIONS = new Set(['top-left', 'top-right', 'bottom-left', 'bottom-right', 'top-center']);

export function toastHostClass(position: string): string {
  return `toast-host toast-host--${POSITIONS.has(position) ? position : 'bottom-right'}`;
}

export function weeklyReportText(words: number, songs: number): string {
  return `This week: ${words} words, ${songs} song${songs === 1 ? '' : 's'} created.`;
}

function readShownAt(name: string): number | null {
  const text = readLocal(name);
  if (text === null) return null;
  const at = Date.parse(text);
  return Number.isFinite(at) ? at : null;
}

export function ToastHost({
  accountId,
  notificationPrefs: prefs,
  goalsPrefs,
  notifier = systemNotifier,
}: ToastHostProps) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  // Each toast keeps the duration it was shown with; a later change of the preference leaves it alone.
  const show = useCallback((message: string, durationMs: number, sound: boolean, action?: ToastAction) => {
    const id = nextId.current++;
    setToasts((list) => [
      ...list.slice(-(MAX_TOASTS - 1)),
      action ? { id, message, action } : { id, message },
    ]);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setToasts((list) => list.filter((t) => t.id !== id));
    }, durationMs);
    timers.current.add(timer);
    if (sound) beep();
  }, []);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  useEffect(
    () =>
      setNotificationHandler((kind, message, action) => {
        if (isToastShown(prefs, kind))
          show(message, prefs.notificationDurationMs, prefs.notificationSound, action);
      }),
    [prefs, show],
  );

  const { notificationDurationMs: durationMs, notificationSound: sound } = prefs;
  useEffect(() => {
    const dailyKey = dailyReminderShownAtKey(accountId);
    const weeklyKey = weeklyReportShownAtKey(accountId);
    const check = () => {
      const now = Date.now();
      if (isDailyReminderDue(prefs, readShownAt(dailyKey), now)) {
        writeLocal(dailyKey, new Date(now).toISOString());
        const permission = notifier.permission();
        if (!(permission === 'granted' && notifier.show('Versari', DAILY_REMINDER_TEXT))) {
          if (permission === 'default') notifier.request().catch(() => undefined);
          show(DAILY_REMINDER_TEXT, durationMs, sound);
        }
      }
      if (isWeeklyReportDue(prefs, readShownAt(weeklyKey), now)) {
        writeLocal(weeklyKey, new Date(now).toISOString());
        const progress = getGoalsTracker(accountId).getProgress(goalsPrefs);
        show(weeklyReportText(progress.weekWords, progress.weekSongs), durationMs, sound);
      }
    };
    check();
    const interval = setInterval(check, REMINDER_CHECK_MS);
    return () => clearInterval(interval);
  }, [accountId, prefs, goalsPrefs, durationMs, sound, notifier, show]);

  return (
    <div className={toastHostClass(prefs.notificationPosition)} role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className="toast-host-toast">
          {toast.message}
          {toast.action && (
            <button
              type="button"
              className="toast-host-action"
              onClick={() => {
                setToasts((list) => list.filter((t) => t.id !== toast.id));
                toast.action!.run();
              }}
            >
              {toast.action.label}
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
