// What a save adds to the writing statistics: the words gained, and the milestone texts it crossed.
import { textStats } from '../../editor/text-stats';
import type { GoalsTracker } from '../goals/tracker';
import { crossedSongMilestone, crossedWordMilestone } from '../goals/milestones';
import type { GoalNotificationPrefs } from '../goals/prefs';

export const wordMilestoneText = (milestone: number) =>
  `🎉 ${milestone.toLocaleString()} words written — milestone reached!`;
export const songMilestoneText = (milestone: number) => `🎉 Song #${milestone} created — milestone reached!`;

export function wordDelta(before: string, after: string): number {
  return textStats(after).words - textStats(before).words;
}

/** Records the words a save gained; answers the milestone text to show, if one was crossed. */
export function recordWordChange(
  tracker: GoalsTracker,
  prefs: GoalNotificationPrefs,
  before: string,
  after: string,
  idleMinutes: number,
): string | null {
  const totalBefore = tracker.getTotalWords();
  tracker.recordWords(wordDelta(before, after), idleMinutes);
  const milestone = crossedWordMilestone(prefs, totalBefore, tracker.getTotalWords());
  return milestone === null ? null : wordMilestoneText(milestone);
}

/** Records a created song; answers the milestone text, if the account's song count crossed one. */
export function recordSongCreated(
  tracker: GoalsTracker,
  prefs: GoalNotificationPrefs,
  songsBefore: number,
): string | null {
  tracker.recordSongCreated();
  const milestone = crossedSongMilestone(prefs, songsBefore, songsBefore + 1);
  return milestone === null ? null : songMilestoneText(milestone);
}
