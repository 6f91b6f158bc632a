// Writing statistics per account, goal progress, milestones and reminder timing.
export { GoalsTracker, getGoalsTracker, forgetGoalsTracker, parseGoalsStats, MAX_DAYS } from './tracker';
export type { GoalsDay, GoalsStats, GoalsProgress, GoalsStorage, Clock } from './tracker';
export { crossedWordMilestone, crossedSongMilestone } from './milestones';
export { isDailyReminderDue, isWeeklyReportDue } from './reminders';
export { GoalsWidget } from './GoalsWidget';
export type { GoalsWidgetProps } from './GoalsWidget';
export type { GoalsPrefs, GoalNotificationPrefs, WeekdayName } from './prefs';
