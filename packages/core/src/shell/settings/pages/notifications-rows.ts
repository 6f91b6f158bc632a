import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

type Notifications = SectionValues<'notifications'>;

const off = (p: Notifications) => !p.enabled;
const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'] as const;

export const NOTIFICATIONS_ROWS: readonly RowSpec<Notifications>[] = [
  { type: 'toggle', label: 'Enable Notifications', key: 'enabled' },
  { header: 'System Events' },
  { type: 'toggle', label: 'Save Confirmations', key: 'autoSaveNotification', muted: off },
  { type: 'toggle', label: 'Sync Error', key: 'syncErrorNotification', muted: off },
  { type: 'toggle', label: 'Version Saved', key: 'versionSavedNotification', muted: off },
  { type: 'toggle', label: 'Backup Complete', key: 'backupCompleteNotification', muted: off },
  { header: 'Writing Reminders' },
  { type: 'toggle', label: 'Daily Writing Reminder', key: 'dailyWritingReminder', muted: off },
  {
    type: 'text',
    label: 'Reminder Time',
    key: 'dailyReminderTime',
    placeholder: '09:00',
    indent: true,
    muted: (p) => !p.enabled || !p.dailyWritingReminder,
  },
  { type: 'toggle', label: 'Weekly Progress Report', key: 'weeklyProgressReport', muted: off },
  {
    type: 'select',
    label: 'Report Day',
    key: 'weeklyReportDay',
    indent: true,
    muted: (p) => !p.enabled || !p.weeklyProgressReport,
    options: WEEKDAYS.map((day) => ({ value: day, label: day[0]!.toUpperCase() + day.slice(1) })),
  },
  { header: 'Milestones' },
  { type: 'toggle', label: 'Song Milestones', key: 'songMilestoneNotification', muted: off },
  {
    type: 'slider',
    label: 'Every N Songs',
    key: 'songMilestoneInterval',
    min: 1,
    max: 100,
    step: 1,
    format: (v) => `${v} songs`,
    indent: true,
    muted: (p) => !p.enabled || !p.songMilestoneNotification,
  },
  { type: 'toggle', label: 'Word Milestones', key: 'wordCountMilestone', muted: off },
  {
    type: 'slider',
    label: 'Every N Words',
    key: 'wordCountMilestoneInterval',
    min: 1000,
    max: 100000,
    step: 1000,
    format: (v) => v.toLocaleString(),
    indent: true,
    muted: (p) => !p.enabled || !p.wordCountMilestone,
  },
  { header: 'Desktop Chrome' },
  {
    type: 'select',
    label: 'Position',
    key: 'notificationPosition',
    options: [
      { value: 'top-right', label: 'Top right' },
      { value: 'top-left', label: 'Top left' },
      { value: 'top-center', label: 'Top centre' },
      { value: 'bottom-right', label: 'Bottom right' },
      { value: 'bottom-left', label: 'Bottom left' },
    ],
  },
  {
    type: 'slider',
    label: 'Duration',
    key: 'notificationDurationMs',
    min: 2000,
    max: 10000,
    step: 500,
    format: (v) => `${(v / 1000).toFixed(1)}s`,
  },
  { type: 'toggle', label: 'Notification Sound', key: 'notificationSound', muted: off },
];
