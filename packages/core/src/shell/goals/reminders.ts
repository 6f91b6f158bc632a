import { dayKey, lastWeekdayMidnight, weekdayIndex } from './calendar';
import type { GoalNotificationPrefs } from './prefs';

const REMINDER_TIME = /^(\d{1,2}):(\d{2})$/;

/** Today's moment of the daily reminder, or null for a time that does not parse. */
function dueMoment(time: string, now: number): number | null {
  const match = REMINDER_TIME.exec(time);
  if (!match) return null;
  const today = new Date(now);
  // Out-of-range parts carry over ("9:75" is 10:15), as local date arithmetic does.
  return new Date(
    today.getFullYear(),
    today.getMonth(),
    today.getDate(),
    Number(match[1]),
    Number(match[2]),
    0,
    0,
  ).getTime();
}

export function isDailyReminderDue(
  prefs: GoalNotificationPrefs,
  lastShown: number | null,
  now: number,
): boolean {
  if (prefs.enabled !== true || prefs.dailyWritingReminder !== true) return false;
  if (typeof prefs.dailyReminderTime !== 'string') return false;
  const due = dueMoment(prefs.dailyReminderTime, now);
  if (due === null || now < due) return false;
  return lastShown === null || dayKey(lastShown) !== dayKey(now);
}

export function isWeeklyReportDue(
  prefs: GoalNotificationPrefs,
  lastShown: number | null,
  now: number,
): boolean {
  if (prefs.enabled !== true || prefs.weeklyProgressReport !== true) return false;
  const day = weekdayIndex(prefs.weeklyReportDay);
  if (day < 0) return false;
  const boundary = lastWeekdayMidnight(now, day).getTime();
  return lastShown === null || lastShown < boundary;
}
