import { expect, test } from 'vitest';

import { defaultSection } from '../../prefs';
import type { GoalNotificationPrefs } from './prefs';
import { isDailyReminderDue, isWeeklyReportDue } from './reminders';

const local = (y: number, m: number, d: number, hh = 0, mm = 0) => new Date(y, m - 1, d, hh, mm).getTime();

const base: GoalNotificationPrefs = {
  ...defaultSection('notifications'),
  dailyWritingReminder: true,
  weeklyProgressReport: true,
};

test.each([
  { name: 'before the time', time: '09:00', last: null, now: local(2026, 5, 6, 8, 59), due: false },
  { name: 'at the time', time: '09:00', last: null, now: local(2026, 5, 6, 9, 0), due: true },
  { name: 'a one-digit hour', time: '9:00', last: null, now: local(2026, 5, 6, 9, 0), due: true },
  { name: 'a one-digit minute', time: '09:5', last: null, now: local(2026, 5, 6, 23, 0), due: false },
  { name: 'a dot for the colon', time: '09.00', last: null, now: local(2026, 5, 6, 23, 0), due: false },
  {
    name: '"9:75" is 10:15, not yet at 10:14',
    time: '9:75',
    last: null,
    now: local(2026, 5, 6, 10, 14),
    due: false,
  },
  { name: '"9:75" is 10:15', time: '9:75', last: null, now: local(2026, 5, 6, 10, 15), due: true },
  {
    name: 'shown at 21:00 yesterday',
    time: '09:00',
    last: local(2026, 5, 5, 21),
    now: local(2026, 5, 6, 9, 0),
    due: true,
  },
  {
    name: 'shown already today',
    time: '09:00',
    last: local(2026, 5, 6, 9, 1),
    now: local(2026, 5, 6, 22, 0),
    due: false,
  },
  {
    name: 'on the spring-change day, at 08:59',
    time: '09:00',
    last: null,
    now: local(2026, 3, 29, 8, 59),
    due: false,
  },
  {
    name: 'on the spring-change day, at 09:00',
    time: '09:00',
    last: local(2026, 3, 28, 9),
    now: local(2026, 3, 29, 9, 0),
    due: true,
  },
  {
    name: 'shown at 23:30 before the autumn change',
    time: '00:00',
    last: local(2026, 10, 24, 23, 30),
    now: local(2026, 10, 25, 0, 5),
    due: true,
  },
  {
    name: 'reminder off',
    time: '09:00',
    patch: { dailyWritingReminder: false },
    last: null,
    now: local(2026, 5, 6, 10),
    due: false,
  },
  {
    name: 'notifications off',
    time: '09:00',
    patch: { enabled: false },
    last: null,
    now: local(2026, 5, 6, 10),
    due: false,
  },
])('daily reminder: $name', ({ time, patch, last, now, due }) => {
  expect(isDailyReminderDue({ ...base, ...patch, dailyReminderTime: time }, last, now)).toBe(due);
});

// 2026-05-06 is a Wednesday; 2026-05-04 the Monday before.
test.each([
  { name: 'never shown', day: 'monday', last: null, now: local(2026, 5, 6, 12), due: true },
  {
    name: "first opened on Wednesday after last week's report",
    day: 'monday',
    last: local(2026, 4, 27, 10),
    now: local(2026, 5, 6, 12),
    due: true,
  },
  {
    name: 'shown this Monday',
    day: 'monday',
    last: local(2026, 5, 4, 0, 1),
    now: local(2026, 5, 6, 12),
    due: false,
  },
  {
    name: 'on the report day from its midnight',
    day: 'wednesday',
    last: local(2026, 5, 5, 23, 59),
    now: local(2026, 5, 6, 0, 0),
    due: true,
  },
  {
    name: 'on the report day, shown already',
    day: 'wednesday',
    last: local(2026, 5, 6, 0, 0),
    now: local(2026, 5, 6, 23),
    due: false,
  },
  {
    name: 'a Sunday report on the spring-change Sunday',
    day: 'sunday',
    last: local(2026, 3, 28, 23, 30),
    now: local(2026, 3, 29, 0, 30),
    due: true,
  },
  { name: 'an unknown day name', day: 'someday', last: null, now: local(2026, 5, 6, 12), due: false },
  {
    name: 'report off',
    day: 'monday',
    patch: { weeklyProgressReport: false },
    last: null,
    now: local(2026, 5, 6, 12),
    due: false,
  },
  {
    name: 'notifications off',
    day: 'monday',
    patch: { enabled: false },
    last: null,
    now: local(2026, 5, 6, 12),
    due: false,
  },
])('weekly report: $name', ({ day, patch, last, now, due }) => {
  expect(isWeeklyReportDue({ ...base, ...patch, weeklyReportDay: day }, last, now)).toBe(due);
});
