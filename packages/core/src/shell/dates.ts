// Every date the page shows goes through here, so songs, projects, versions, certificates and the legal texts read
// alike: the user's locale and time zone, the day written with its month name ("March 5, 2026"), the month
// abbreviated where a row has little room ("Mar 5, 2026"), and the time of day only where it tells something.

export type DateLength = 'short' | 'long';

export interface DateFormat {
  /** "short" abbreviates the month name; "long" (the default) writes it out. */
  length?: DateLength;
  /** The time of day after the date: hours and minutes, or with the seconds as well. */
  time?: 'minutes' | 'seconds';
  /** Tests pin a locale; the page leaves it to the user's. */
  locales?: Intl.LocalesArgument;
}

const CALENDAR_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

function toDate(when: Date | string | number): Date {
  if (typeof when === 'string') {
    // A bare day is that day on the user's calendar; read as a time it would be midnight UTC, which is the day
    // before west of Greenwich.
    const day = CALENDAR_DAY.exec(when);
    if (day) {
      const [year, month, date] = [Number(day[1]), Number(day[2]) - 1, Number(day[3])];
      const local = new Date(year, month, date);
      // "2026-02-31" is no day, not the 3rd of March.
      return local.getMonth() === month && local.getDate() === date ? local : new Date(Number.NaN);
    }
  }
  return when instanceof Date ? when : new Date(when);
}

/** The date (and time) in the user's locale; "" for a value that is no time. */
export function formatDate(when: Date | string | number, format: DateFormat = {}): string {
  const date = toDate(when);
  if (Number.isNaN(date.getTime())) return '';
  const options: Intl.DateTimeFormatOptions = {
    year: 'numeric',
    month: format.length === 'short' ? 'short' : 'long',
    day: 'numeric',
  };
  if (format.time !== undefined) {
    options.hour = 'numeric';
    options.minute = '2-digit';
    if (format.time === 'seconds') options.second = '2-digit';
  }
  return date.toLocaleString(format.locales, options);
}
