import { useMemo } from 'react';

import type { GoalsPrefs } from './prefs';
import { getGoalsTracker } from './tracker';
import './goals.css';

export interface GoalsWidgetProps {
  accountId: string;
  goalsPrefs: GoalsPrefs;
  /** Raised by the frame after every recorded save. */
  refreshKey: number;
}

export function GoalsWidget({ accountId, goalsPrefs: goals, refreshKey }: GoalsWidgetProps) {
  // Recomputed on account, preference or save changes only, never on a timer.
  const progress = useMemo(
    () => getGoalsTracker(accountId).getProgress(goals),
    // refreshKey stands for the tracker's statistics, which change outside React.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [accountId, goals, refreshKey],
  );

  const anyGoal =
    goals.dailyWordCountGoal > 0 ||
    goals.dailySessionGoal > 0 ||
    goals.weeklySongGoal > 0 ||
    goals.weeklyWordCountGoal > 0;
  if (!(goals.showProgressBar || goals.showProgressOnSidebar) || !(anyGoal || goals.streakTracking))
    return null;

  const dailyHit = progress.dailyWordGoalProgress !== null && progress.dailyWordGoalProgress >= 1;
  const bySessions = goals.streakUnit === 'sessions';
  const streak = bySessions ? progress.streakSessions : progress.streakDays;
  const className = [
    'goals-widget',
    goals.showProgressBar ? 'goals-widget--center' : 'goals-widget--sidebar',
    dailyHit && goals.celebrationAnimations ? 'goals-widget--celebrate' : '',
  ]
    .filter(Boolean)
    .join(' ');

  return (
    <div className={className} title="Writing goals">
      {goals.dailyWordCountGoal > 0 && (
        <span className="goals-widget-metric">
          {`${progress.todayWords}/${goals.dailyWordCountGoal} words`}
          <span className="goals-widget-bar">
            <span
              className="goals-widget-fill"
              style={{ width: `${Math.round((progress.dailyWordGoalProgress ?? 0) * 100)}%` }}
            />
          </span>
        </span>
      )}
      {goals.dailySessionGoal > 0 && (
        <span className="goals-widget-metric">{`${progress.todaySessionMinutes}/${goals.dailySessionGoal} min`}</span>
      )}
      {goals.weeklySongGoal > 0 && (
        <span className="goals-widget-metric">{`${progress.weekSongs}/${goals.weeklySongGoal} songs`}</span>
      )}
      {goals.weeklyWordCountGoal > 0 && (
        <span className="goals-widget-metric">{`${progress.weekWords}/${goals.weeklyWordCountGoal} wk`}</span>
      )}
      {goals.streakTracking && streak > 0 && (
        <span className="goals-widget-metric goals-widget-streak">{`🔥 ${streak} ${bySessions ? 'sessions' : 'days'}`}</span>
      )}
      {goals.showMotivationalMessages && dailyHit && (
        <span className="goals-widget-motivation">Daily goal hit — keep going!</span>
      )}
    </div>
  );
}
