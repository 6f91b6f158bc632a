import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

type Goals = SectionValues<'goals'>;

const offOr = (zero: string, unit?: string) => (v: number) =>
  v === 0 ? zero : unit === undefined ? v.toLocaleString() : `${v} ${unit}`;

export const GOALS_ROWS: readonly RowSpec<Goals>[] = [
  { header: 'Daily Goals' },
  {
    type: 'slider',
    label: 'Daily Word Count Goal',
    key: 'dailyWordCountGoal',
    description: '0 = disabled',
    min: 0,
    max: 5000,
    step: 50,
    format: offOr('Off', 'words'),
  },
  {
    type: 'slider',
    label: 'Daily Session Goal',
    key: 'dailySessionGoal',
    description: 'Minutes of writing per day (0 = disabled)',
    min: 0,
    max: 240,
    step: 5,
    format: offOr('Off', 'min'),
  },
  { header: 'Weekly Goals' },
  {
    type: 'slider',
    label: 'Weekly Songs Goal',
    key: 'weeklySongGoal',
    description: 'Songs to complete per week (0 = disabled)',
    min: 0,
    max: 20,
    step: 1,
    format: offOr('Off', 'songs'),
  },
  {
    type: 'slider',
    label: 'Weekly Word Count Goal',
    key: 'weeklyWordCountGoal',
    description: 'Cumulative words per week (0 = disabled)',
    min: 0,
    max: 50000,
    step: 500,
    format: offOr('Disabled'),
  },
  {
    type: 'select',
    label: 'Goal Reset Day',
    key: 'goalResetDay',
    options: [
      { value: 'monday', label: 'Monday' },
      { value: 'sunday', label: 'Sunday' },
    ],
  },
  { header: 'Streaks' },
  { type: 'toggle', label: 'Streak Tracking', key: 'streakTracking' },
  {
    type: 'select',
    label: 'Streak Unit',
    key: 'streakUnit',
    indent: true,
    muted: (p) => !p.streakTracking,
    options: [
      { value: 'days', label: 'Calendar days' },
      { value: 'sessions', label: 'Writing sessions' },
    ],
  },
  { header: 'Feedback' },
  { type: 'toggle', label: 'Motivational Messages', key: 'showMotivationalMessages' },
  { type: 'toggle', label: 'Show Progress Bar', key: 'showProgressBar' },
  { type: 'toggle', label: 'Show Progress on Sidebar', key: 'showProgressOnSidebar' },
  { type: 'toggle', label: 'Celebration Animations', key: 'celebrationAnimations' },
  { header: 'Session' },
  {
    type: 'slider',
    label: 'Idle Timeout',
    key: 'sessionIdleTimeoutMinutes',
    description: 'Minutes of inactivity before session ends',
    min: 5,
    max: 120,
    step: 5,
    format: (v) => `${v} min`,
  },
];
