// Local calendar arithmetic. Days are stepped with setDate so that a day with a daylight-saving
// change (23 or 25 hours) still counts as one day.

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM-DD" of the local calendar day; keys sort by date. */
export function dayKey(at: number | Date): string {
  const d = new Date(at);
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

/** Local midnight of the day of `at`. */
export function localMidnight(at: number | Date): Date {
  const d = new Date(at);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

/** The local midnight `days` calendar days after the midnight of `day` (negative goes back). */
export function addDays(day: Date, days: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + days);
}

export const WEEKDAYS = [
  'sunday',
  'monday',
  'tuesday',
  'wednesday',
  'thursday',
  'friday',
  'saturday',
] as const;

/** Index of a lower-case weekday name, Sunday 0; -1 for anything else. */
export function weekdayIndex(name: string): number {
  return (WEEKDAYS as readonly string[]).indexOf(name);
}

/** The most recent local midnight (today's included) that falls on `weekday`. */
export function lastWeekdayMidnight(now: number, weekday: number): Date {
  const today = localMidnight(now);
  return addDays(today, -((today.getDay() - weekday + 7) % 7));
}
