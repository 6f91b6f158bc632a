import type { SectionValues } from '../../prefs';

// The preference fields the goals, milestones and reminders read. The preferences model's
// `goals` and `notifications` sections satisfy these shapes, so callers pass them as they are.

export type WeekdayName = 'sunday' | 'monday' | 'tuesday' | 'wednesday' | 'thursday' | 'friday' | 'saturday';

export interface GoalsPrefs {
  dailyWordCountGoal: number;
  dailySessionGoal: number;
  weeklySongGoal: number;
  weeklyWordCountGoal: number;
  streakTracking: boolean;
  streakUnit: 'days' | 'sessions' | string;
  showMotivationalMessages: boolean;
  showProgressBar: boolean;
  showProgressOnSidebar: boolean;
  celebrationAnimations: boolean;
  goalResetDay: 'monday' | 'sunday' | string;
  sessionIdleTimeoutMinutes: number;
}

export interface GoalNotificationPrefs {
  enabled: boolean;
  wordCountMilestone: boolean;
  wordCountMilestoneInterval: number;
  songMilestoneNotification: boolean;
  songMilestoneInterval: number;
  dailyWritingReminder: boolean;
  dailyReminderTime: string;
  weeklyProgressReport: boolean;
  weeklyReportDay: WeekdayName | string;
}

// The preferences model's sections must keep fitting these shapes (a compile error otherwise).
type Assert<T extends true> = T;
type Fits<T, Shape> = [T] extends [Shape] ? true : false;
export type PreferencesFit = [
  Assert<Fits<SectionValues<'goals'>, GoalsPrefs>>,
  Assert<Fits<SectionValues<'notifications'>, GoalNotificationPrefs>>,
];
