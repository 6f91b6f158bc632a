import { expect, test } from 'vitest';

import { defaultSection } from '../../prefs';
import { crossedSongMilestone, crossedWordMilestone } from './milestones';
import type { GoalNotificationPrefs } from './prefs';

const prefs: GoalNotificationPrefs = { ...defaultSection('notifications'), wordCountMilestone: true };

test.each([
  { before: 9_990, after: 20_010, expected: 20_000, name: 'passing two milestones reports the higher' },
  { before: 9_990, after: 10_000, expected: 10_000, name: 'landing on a milestone' },
  { before: 10_000, after: 10_500, expected: null, name: 'starting on a milestone' },
  { before: 500, after: 400, expected: null, name: 'a decrease' },
  {
    before: 9_990,
    after: 20_010,
    patch: { wordCountMilestone: false },
    expected: null,
    name: 'milestones off',
  },
  { before: 9_990, after: 20_010, patch: { enabled: false }, expected: null, name: 'notifications off' },
  {
    before: 9_990,
    after: 20_010,
    patch: { wordCountMilestoneInterval: 0 },
    expected: null,
    name: 'no interval',
  },
])('word milestone: $name', ({ before, after, patch, expected }) => {
  expect(crossedWordMilestone({ ...prefs, ...patch }, before, after)).toBe(expected);
});

test.each([
  { before: 9, after: 10, expected: 10 },
  { before: 10, after: 11, expected: null },
  { before: 19, after: 20, patch: { songMilestoneNotification: false }, expected: null },
])('song milestone $before -> $after', ({ before, after, patch, expected }) => {
  expect(crossedSongMilestone({ ...prefs, ...patch }, before, after)).toBe(expected);
});
