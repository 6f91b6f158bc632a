import type { GoalNotificationPrefs } from './prefs';

function crossed(on: boolean, interval: number, before: number, after: number): number | null {
  if (!on || !(interval > 0) || !(after > before)) return null;
  const reached = Math.floor(after / interval);
  return reached > Math.floor(before / interval) ? reached * interval : null;
}

/** The highest word milestone a save passed (also when it passed several), or null. */
export function crossedWordMilestone(
  prefs: GoalNotificationPrefs,
  totalBefore: number,
  totalAfter: number,
): number | null {
  return crossed(
    prefs.enabled === true && prefs.wordCountMilestone === true,
    prefs.wordCountMilestoneInterval,
    totalBefore,
    totalAfter,
  );
}

export function crossedSongMilestone(
  prefs: GoalNotificationPrefs,
  countBefore: number,
  countAfter: number,
): number | null {
  return crossed(
    prefs.enabled === true && prefs.songMilestoneNotification === true,
    prefs.songMilestoneInterval,
    countBefore,
    countAfter,
  );
}
