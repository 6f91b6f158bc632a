// Values derived from a project's entries: the lyrics each one counts with, progress, totals and runtime.
import { textStats } from '../editor/text-stats';

export interface EntryLike {
  song: { lyrics?: string | null };
  membership: { pinnedVersion?: { lyrics: string } | null };
}

/** A pinned entry counts with its pinned version's lyrics, never the song's current ones. */
export function effectiveLyrics(entry: EntryLike): string {
  return entry.membership.pinnedVersion ? entry.membership.pinnedVersion.lyrics : (entry.song.lyrics ?? '');
}

export interface ProjectProgress {
  count: number;
  target?: number;
  ratio: number;
  complete: boolean;
}

export function projectProgress(count: number, target: number | null | undefined): ProjectProgress {
  if (target == null || !(target > 0)) return { count, ratio: 0, complete: false };
  return { count, target, ratio: Math.min(1, Math.max(0, count / target)), complete: count >= target };
}

export interface ProjectStats {
  songCount: number;
  totalWords: number;
  totalLines: number;
  estimatedRuntimeSeconds: number;
}

export function projectStats(entries: readonly EntryLike[]): ProjectStats {
  const totals: ProjectStats = {
    songCount: entries.length,
    totalWords: 0,
    totalLines: 0,
    estimatedRuntimeSeconds: 0,
  };
  for (const entry of entries) {
    const stats = textStats(effectiveLyrics(entry));
    totals.totalWords += stats.words;
    totals.totalLines += stats.lines;
    totals.estimatedRuntimeSeconds += stats.readingTimeSeconds;
  }
  return totals;
}

/** "m:ss", or "h:mm:ss" from an hour on. */
export function formatRuntime(seconds: number): string {
  const total = Math.max(0, Math.round(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

/** A copy with the element at `from` moved to `to` (clamped); a `from` outside the list changes nothing. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  const copy = [...list];
  if (!Number.isInteger(from) || from < 0 || from >= copy.length) return copy;
  const target = Math.min(Math.max(0, Math.trunc(to)), copy.length - 1);
  const [item] = copy.splice(from, 1);
  copy.splice(target, 0, item as T);
  return copy;
}
