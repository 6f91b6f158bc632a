import { z } from 'zod';

import { goalsStatsKey, readLocal, writeLocal } from '../../storage';
import { addDays, dayKey, lastWeekdayMidnight, localMidnight } from './calendar';
import type { GoalsPrefs } from './prefs';

export interface GoalsDay {
  words: number;
  sessions: number;
  activeMs: number;
  songsCreated: number;
}

export interface GoalsStats {
  days: Record<string, GoalsDay>;
  totalWords: number;
  lastActivityAt: number | null;
}

export interface GoalsProgress {
  todayWords: number;
  dailyWordGoalProgress: number | null;
  todaySessionMinutes: number;
  dailySessionGoalProgress: number | null;
  weekWords: number;
  weekSongs: number;
  weeklyWordGoalProgress: number | null;
  weeklySongGoalProgress: number | null;
  streakDays: number;
  streakSessions: number;
  totalWords: number;
}

export interface GoalsStorage {
  load(): string | null | undefined;
  save(text: string): void;
}

export type Clock = () => number;

export const MAX_DAYS = 400;

const count = z.number().finite().catch(0);
// A day entry of the wrong type is dropped; a field of the wrong type reads as 0.
const daySchema = z.object({ words: count, sessions: count, activeMs: count, songsCreated: count });

export function emptyStats(): GoalsStats {
  return { days: {}, totalWords: 0, lastActivityAt: null };
}

/** Reads stored statistics; never fails. Each unreadable field takes its empty value. */
export function parseGoalsStats(text: string | null | undefined): GoalsStats {
  if (!text) return emptyStats();
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return emptyStats();
  }
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return emptyStats();
  const record = raw as Record<string, unknown>;
  const days: Record<string, GoalsDay> = {};
  const rawDays = record.days;
  if (typeof rawDays === 'object' && rawDays !== null && !Array.isArray(rawDays)) {
    for (const [key, value] of Object.entries(rawDays)) {
      const day = daySchema.safeParse(value);
      if (day.success) days[key] = day.data;
    }
  }
  const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
  return {
    days,
    totalWords: finite(record.totalWords) ? record.totalWords : 0,
    lastActivityAt: finite(record.lastActivityAt) ? record.lastActivityAt : null,
  };
}

function ratio(value: number, goal: number): number | null {
  if (!(goal > 0)) return null;
  return Math.min(1, value / goal);
}

export class GoalsTracker {
  private stats: GoalsStats;

  constructor(
    private readonly storage: GoalsStorage,
    private readonly clock: Clock = Date.now,
  ) {
    let text: string | null | undefined;
    try {
      text = storage.load();
    } catch {
      text = null;
    }
    this.stats = parseGoalsStats(text);
  }

  /** Records a gain of `count` words from one save; losses and zero are ignored entirely. */
  recordWords(count: number, idleMinutes: number): void {
    if (!(Number.isFinite(count) && count > 0)) return;
    const now = this.clock();
    const day = this.dayEntry(now);
    const idle = Number.isFinite(idleMinutes) ? idleMinutes : 1;
    const gapLimit = Math.max(1, idle) * 60_000;
    const last = this.stats.lastActivityAt;
    // A clock set back since the last save cannot measure the gap: that save starts a new session rather
    // than subtracting time.
    if (last === null || now - last > gapLimit || now < last) {
      day.sessions += 1;
    } else {
      day.activeMs += now - last;
    }
    day.words += count;
    this.stats.totalWords += count;
    this.stats.lastActivityAt = now;
    this.save();
  }

  recordSongCreated(): void {
    this.dayEntry(this.clock()).songsCreated += 1;
    this.save();
  }

  getTotalWords(): number {
    return this.stats.totalWords;
  }

  getProgress(goals: GoalsPrefs): GoalsProgress {
    const now = this.clock();
    const days = this.stats.days;
    const today = days[dayKey(now)];
    const todayWords = today?.words ?? 0;
    const activeMinutes = (today?.activeMs ?? 0) / 60_000;

    let weekWords = 0;
    let weekSongs = 0;
    const weekStart = lastWeekdayMidnight(now, goals.goalResetDay === 'sunday' ? 0 : 1);
    for (let i = 0; i < 7; i++) {
      const day = addDays(weekStart, i);
      if (day.getTime() > now) break;
      const entry = days[dayKey(day)];
      if (entry) {
        weekWords += entry.words;
        weekSongs += entry.songsCreated;
      }
    }

    let streakDays = 0;
    let streakSessions = 0;
    let cursor = localMidnight(now);
    if (!(todayWords > 0)) cursor = addDays(cursor, -1);
    for (let entry = days[dayKey(cursor)]; entry && entry.words > 0; entry = days[dayKey(cursor)]) {
      streakDays += 1;
      streakSessions += entry.sessions;
      cursor = addDays(cursor, -1);
    }

    return {
      todayWords,
      dailyWordGoalProgress: ratio(todayWords, goals.dailyWordCountGoal),
      todaySessionMinutes: Math.round(activeMinutes),
      dailySessionGoalProgress: ratio(activeMinutes, goals.dailySessionGoal),
      weekWords,
      weekSongs,
      weeklyWordGoalProgress: ratio(weekWords, goals.weeklyWordCountGoal),
      weeklySongGoalProgress: ratio(weekSongs, goals.weeklySongGoal),
      streakDays,
      streakSessions,
      totalWords: this.stats.totalWords,
    };
  }

  /** A copy of the statistics as they stand. */
  snapshot(): GoalsStats {
    return structuredClone(this.stats);
  }

  private dayEntry(now: number): GoalsDay {
    const key = dayKey(now);
    const days = this.stats.days;
    let day = days[key];
    if (!day) {
      day = { words: 0, sessions: 0, activeMs: 0, songsCreated: 0 };
      days[key] = day;
      const keys = Object.keys(days).sort();
      for (let i = 0; keys.length - i > MAX_DAYS; i++) delete days[keys[i]!];
    }
    return day;
  }

  private save(): void {
    try {
      this.storage.save(JSON.stringify(this.stats));
    } catch {
      // The in-memory statistics stay current for the page's life.
    }
  }
}

let cached: { accountId: string; tracker: GoalsTracker } | null = null;

/** The account's tracker over its scoped local-storage key; one account's tracker is kept at a time. */
export function getGoalsTracker(accountId: string): GoalsTracker {
  if (cached?.accountId === accountId) return cached.tracker;
  const key = goalsStatsKey(accountId);
  const tracker = new GoalsTracker({ load: () => readLocal(key), save: (text) => writeLocal(key, text) });
  cached = { accountId, tracker };
  return tracker;
}

export function forgetGoalsTracker(accountId: string): void {
  if (cached?.accountId === accountId) cached = null;
}
