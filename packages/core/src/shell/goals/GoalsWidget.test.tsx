// @vitest-environment happy-dom
import { afterEach, beforeEach, expect, test, vi } from 'vitest';

import { defaultSection } from '../../prefs';
import { render, type Rendered } from '../toasts/renderForTest';
import { GoalsWidget } from './GoalsWidget';
import type { GoalsPrefs } from './prefs';
import { forgetGoalsTracker, getGoalsTracker } from './tracker';

const goals: GoalsPrefs = defaultSection('goals');

let view: Rendered | null = null;
beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2026, 4, 6, 10, 0), toFake: ['Date'] });
  localStorage.clear();
  forgetGoalsTracker('u1');
  forgetGoalsTracker('u2');
});
afterEach(() => {
  view?.unmount();
  view = null;
  vi.useRealTimers();
});

function widget(prefs: Partial<GoalsPrefs>, refreshKey = 0) {
  return <GoalsWidget accountId="u1" goalsPrefs={{ ...goals, ...prefs }} refreshKey={refreshKey} />;
}
const texts = () =>
  [...(view?.container.querySelectorAll('.goals-widget > *') ?? [])].map((el) => el.textContent);

test.each([
  { name: 'all goals 0, streak off', prefs: {} },
  { name: 'a goal, but neither bar nor sidebar', prefs: { dailyWordCountGoal: 100, showProgressBar: false } },
])('hidden: $name', ({ prefs }) => {
  view = render(widget(prefs));
  expect(view.container.innerHTML).toBe('');
});

test('metrics in order, with the bar at the rounded ratio', () => {
  const tracker = getGoalsTracker('u1');
  tracker.recordWords(333, 30);
  tracker.recordSongCreated();
  view = render(
    widget({
      dailyWordCountGoal: 1000,
      dailySessionGoal: 30,
      weeklySongGoal: 3,
      weeklyWordCountGoal: 5000,
      streakTracking: true,
    }),
  );
  const root = view.container.querySelector('.goals-widget')!;
  expect(root.className).toBe('goals-widget goals-widget--center');
  expect(root.getAttribute('title')).toBe('Writing goals');
  expect(texts()).toEqual(['333/1000 words', '0/30 min', '1/3 songs', '333/5000 wk', '🔥 1 days']);
  expect((root.querySelector('.goals-widget-fill') as HTMLElement).style.width).toBe('33%');
});

test('a hit daily goal celebrates and encourages; the sidebar form without the bar', () => {
  getGoalsTracker('u1').recordWords(120, 30);
  view = render(widget({ dailyWordCountGoal: 100, showProgressBar: false, showProgressOnSidebar: true }));
  expect(view.container.querySelector('.goals-widget')!.className).toBe(
    'goals-widget goals-widget--sidebar goals-widget--celebrate',
  );
  expect(view.container.querySelector('.goals-widget-motivation')?.textContent).toBe(
    'Daily goal hit — keep going!',
  );
});

test('streak in sessions; recomputed when refreshKey changes', () => {
  const tracker = getGoalsTracker('u1');
  tracker.recordWords(5, 30);
  view = render(widget({ streakTracking: true, streakUnit: 'sessions' }));
  expect(texts()).toEqual(['🔥 1 sessions']);
  vi.setSystemTime(new Date(2026, 4, 6, 12, 0));
  tracker.recordWords(5, 30);
  view.rerender(widget({ streakTracking: true, streakUnit: 'sessions' }, 1));
  expect(texts()).toEqual(['🔥 2 sessions']);
});

test('getGoalsTracker keeps one account cached, over its scoped key', () => {
  const first = getGoalsTracker('u1');
  expect(getGoalsTracker('u1')).toBe(first);
  first.recordWords(7, 30);
  expect(JSON.parse(localStorage.getItem('versari_goals_stats:u1')!)).toMatchObject({ totalWords: 7 });
  const other = getGoalsTracker('u2');
  expect(other.getTotalWords()).toBe(0);
  expect(getGoalsTracker('u1')).not.toBe(first);
  expect(getGoalsTracker('u1').getTotalWords()).toBe(7);
  forgetGoalsTracker('u2');
  const again = getGoalsTracker('u1');
  forgetGoalsTracker('u2');
  expect(getGoalsTracker('u1')).toBe(again);
  localStorage.removeItem('versari_goals_stats:u1');
  forgetGoalsTracker('u1');
  expect(getGoalsTracker('u1').getTotalWords()).toBe(0);
});
