import { describe, expect, test } from 'vitest';

import { defaultSection } from '../../prefs';
import { GoalsTracker, parseGoalsStats, type GoalsProgress, type GoalsStats } from './tracker';
import type { GoalsPrefs } from './prefs';

/** Local wall-clock time "YYYY-MM-DDTHH:MM[:SS]" in the test zone. */
function local(text: string): number {
  const [date, time = '00:00'] = text.split('T');
  const [y, m, d] = date!.split('-').map(Number);
  const [hh, mm, ss = 0] = time.split(':').map(Number);
  return new Date(y!, m! - 1, d!, hh!, mm!, ss).getTime();
}

const goals: GoalsPrefs = defaultSection('goals');

type Step = { at: string; words?: number; idle?: number; song?: true };

function run(steps: Step[], stored?: string) {
  let now = 0;
  let saved: string | undefined = stored;
  const tracker = new GoalsTracker({ load: () => saved, save: (t) => (saved = t) }, () => now);
  for (const step of steps) {
    now = local(step.at);
    if (step.song) tracker.recordSongCreated();
    else tracker.recordWords(step.words ?? 0, step.idle ?? 30);
  }
  return {
    tracker,
    at: (text: string, prefs: Partial<GoalsPrefs> = {}) => {
      now = local(text);
      return tracker.getProgress({ ...goals, ...prefs });
    },
    stored: () => JSON.parse(saved ?? 'null') as GoalsStats | null,
  };
}

test('the test zone is Europe/Berlin, with its daylight-saving change on 29 March 2026', () => {
  expect(new Date(2026, 2, 28, 12).getTimezoneOffset()).toBe(-60);
  expect(new Date(2026, 2, 29, 12).getTimezoneOffset()).toBe(-120);
});

describe('writing statistics', () => {
  const cases: {
    name: string;
    steps: Step[];
    now: string;
    prefs?: Partial<GoalsPrefs>;
    expected: Partial<GoalsProgress>;
    sessions?: number;
  }[] = [
    {
      name: 'saves at 10:00, 10:20 and 11:00 with 30 idle minutes: two sessions, 20 active minutes',
      steps: [
        { at: '2026-05-04T10:00', words: 10 },
        { at: '2026-05-04T10:20', words: 5 },
        { at: '2026-05-04T11:00', words: 1 },
      ],
      now: '2026-05-04T12:00',
      expected: { todayWords: 16, todaySessionMinutes: 20, totalWords: 16 },
      sessions: 2,
    },
    {
      name: 'an idle limit of 0 counts as one minute',
      steps: [
        { at: '2026-05-04T10:00', words: 1, idle: 0 },
        { at: '2026-05-04T10:01', words: 1, idle: 0 },
        { at: '2026-05-04T10:02:01', words: 1, idle: 0 },
      ],
      now: '2026-05-04T10:03',
      expected: { todayWords: 3, todaySessionMinutes: 1 },
      sessions: 2,
    },
    {
      name: 'a clock set back between saves starts a session and never subtracts time',
      steps: [
        { at: '2026-05-04T10:30', words: 1 },
        { at: '2026-05-04T10:00', words: 1 },
        { at: '2026-05-04T10:10', words: 1 },
      ],
      now: '2026-05-04T10:11',
      expected: { todayWords: 3, todaySessionMinutes: 10 },
      sessions: 2,
    },
    {
      name: 'a loss of words and a zero gain change nothing',
      steps: [
        { at: '2026-05-04T10:00', words: -5 },
        { at: '2026-05-04T10:05', words: 0 },
      ],
      now: '2026-05-04T10:06',
      expected: { todayWords: 0, totalWords: 0, todaySessionMinutes: 0 },
      sessions: 0,
    },
    {
      name: 'words yesterday and the day before, none yet today: a streak of 2 days',
      steps: [
        { at: '2026-05-02T20:00', words: 3 },
        { at: '2026-05-03T20:00', words: 4 },
      ],
      now: '2026-05-04T09:00',
      prefs: { streakTracking: true },
      expected: { streakDays: 2, streakSessions: 2, todayWords: 0 },
    },
    {
      name: "after today's first save the streak is 3 days",
      steps: [
        { at: '2026-05-02T20:00', words: 3 },
        { at: '2026-05-03T20:00', words: 4 },
        { at: '2026-05-04T09:00', words: 1 },
      ],
      now: '2026-05-04T09:01',
      expected: { streakDays: 3, streakSessions: 3 },
    },
    {
      name: 'a day without words ends the streak',
      steps: [
        { at: '2026-05-01T20:00', words: 3 },
        { at: '2026-05-03T20:00', words: 4 },
      ],
      now: '2026-05-04T09:00',
      expected: { streakDays: 1 },
    },
    {
      name: 'goalResetDay "sunday" on a Sunday: the week holds only today',
      steps: [
        { at: '2026-05-09T10:00', words: 7, song: undefined },
        { at: '2026-05-09T10:01', song: true },
        { at: '2026-05-10T10:00', words: 2 },
      ],
      now: '2026-05-10T12:00',
      prefs: { goalResetDay: 'sunday', weeklyWordCountGoal: 4 },
      expected: { weekWords: 2, weekSongs: 0, weeklyWordGoalProgress: 0.5 },
    },
    {
      name: 'a Monday week on the same Sunday holds Saturday too',
      steps: [
        { at: '2026-05-09T10:00', words: 7 },
        { at: '2026-05-09T10:01', song: true },
        { at: '2026-05-10T10:00', words: 2 },
      ],
      now: '2026-05-10T12:00',
      prefs: { weeklyWordCountGoal: 4, weeklySongGoal: 2 },
      expected: { weekWords: 9, weekSongs: 1, weeklyWordGoalProgress: 1, weeklySongGoalProgress: 0.5 },
    },
    {
      name: 'the Sunday week across the spring change starts on 29 March, not on the Saturday before',
      steps: [
        { at: '2026-03-28T12:00', words: 10 },
        { at: '2026-03-29T12:00', words: 5 },
        { at: '2026-04-04T12:00', words: 1 },
      ],
      now: '2026-04-04T13:00',
      prefs: { goalResetDay: 'sunday' },
      expected: { weekWords: 6 },
    },
    {
      name: 'a streak walks back over the 23-hour day of 29 March',
      steps: [
        { at: '2026-03-28T12:00', words: 1 },
        { at: '2026-03-29T12:00', words: 1 },
        { at: '2026-03-30T00:30', words: 1 },
      ],
      now: '2026-03-30T01:00',
      expected: { streakDays: 3 },
    },
    {
      name: 'the Monday week of the autumn change, 19 to 25 October, counts all seven days',
      steps: [
        { at: '2026-10-18T23:30', words: 100 },
        ...[19, 20, 21, 22, 23, 24, 25].map((d) => ({ at: `2026-10-${d}T00:10`, words: 1 })),
        { at: '2026-10-25T23:50', words: 1 },
      ],
      now: '2026-10-25T23:55',
      prefs: { streakTracking: true },
      expected: { weekWords: 8, streakDays: 8 },
    },
    {
      name: 'goal ratios: null without a goal, capped at 1',
      steps: [
        { at: '2026-05-04T10:00', words: 300 },
        { at: '2026-05-04T10:15', words: 300 },
      ],
      now: '2026-05-04T11:00',
      prefs: { dailyWordCountGoal: 400, dailySessionGoal: 30 },
      expected: {
        dailyWordGoalProgress: 1,
        dailySessionGoalProgress: 0.5,
        weeklyWordGoalProgress: null,
        weeklySongGoalProgress: null,
      },
    },
  ];

  test.each(cases)('$name', ({ steps, now, prefs, expected, sessions }) => {
    const t = run(steps);
    expect(t.at(now, prefs)).toMatchObject(expected);
    if (sessions !== undefined) {
      const day = Object.values(t.stored()?.days ?? {})[0];
      expect(day?.sessions ?? 0).toBe(sessions);
    }
  });

  test('a loss leaves the last activity alone, so the next gain continues the session', () => {
    const t = run([
      { at: '2026-05-04T10:00', words: 5 },
      { at: '2026-05-04T10:20', words: -5 },
    ]);
    expect(t.stored()?.lastActivityAt).toBe(local('2026-05-04T10:00'));
  });

  test('the 401st day removes the oldest; the total keeps every word', () => {
    const steps: Step[] = [];
    for (let i = 0; i < 401; i++) {
      const d = new Date(2025, 0, 1 + i, 12);
      steps.push({ at: `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}T12:00`, words: 1 });
    }
    const t = run(steps);
    const stats = t.stored()!;
    const keys = Object.keys(stats.days).sort();
    expect(keys).toHaveLength(400);
    expect(keys[0]).toBe('2025-01-02');
    expect(keys.at(-1)).toBe('2026-02-05');
    expect(stats.totalWords).toBe(401);
  });

  test('songs created count for the day without starting a session', () => {
    const t = run([{ at: '2026-05-04T10:00', song: true }]);
    expect(t.stored()).toEqual({
      days: { '2026-05-04': { words: 0, sessions: 0, activeMs: 0, songsCreated: 1 } },
      totalWords: 0,
      lastActivityAt: null,
    });
  });

  test('a failing store keeps the statistics in memory', () => {
    const tracker = new GoalsTracker(
      {
        load: () => {
          throw new Error('denied');
        },
        save: () => {
          throw new Error('full');
        },
      },
      () => local('2026-05-04T10:00'),
    );
    tracker.recordWords(12, 30);
    expect(tracker.getTotalWords()).toBe(12);
  });
});

describe('reading stored statistics', () => {
  test.each([
    { text: '{', expected: { days: {}, totalWords: 0, lastActivityAt: null } },
    { text: '[1,2]', expected: { days: {}, totalWords: 0, lastActivityAt: null } },
    {
      text: '{"days":[1],"totalWords":5,"lastActivityAt":7}',
      expected: { days: {}, totalWords: 5, lastActivityAt: 7 },
    },
    {
      text: '{"days":{},"totalWords":"5","lastActivityAt":"7"}',
      expected: { days: {}, totalWords: 0, lastActivityAt: null },
    },
    {
      text: '{"days":{"2026-05-04":{"words":"3","sessions":1,"activeMs":0,"songsCreated":0},"2026-05-05":"x"},"totalWords":3,"lastActivityAt":null}',
      expected: {
        days: { '2026-05-04': { words: 0, sessions: 1, activeMs: 0, songsCreated: 0 } },
        totalWords: 3,
        lastActivityAt: null,
      },
    },
  ])('$text', ({ text, expected }) => {
    expect(parseGoalsStats(text)).toEqual(expected);
  });

  test('a gain after bad stored text adds to a number, never to a text', () => {
    const t = run(
      [{ at: '2026-05-04T10:00', words: 2 }],
      '{"days":{"2026-05-04":{"words":"3"}},"totalWords":"9"}',
    );
    expect(t.stored()).toMatchObject({ days: { '2026-05-04': { words: 2 } }, totalWords: 2 });
  });
});
