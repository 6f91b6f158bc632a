// The account's recent rhyme searches: newest first, at most 15 of at most 100 characters, none twice.
import { z } from 'zod';

import { RHYME_RECENT_KEY } from '../storage/accountScope';
import type { RecentSearchStorage } from '../storage/localStore';

export const RECENT_SEARCHES_LIMIT = 15;
export const RECENT_SEARCH_LENGTH = 100;

const stored = z.array(z.string());

export function loadRecentSearches(storage: RecentSearchStorage): string[] {
  try {
    const text = storage.getItem(RHYME_RECENT_KEY);
    if (text === null) return [];
    const parsed = stored.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : [];
  } catch {
    return [];
  }
}

function write(storage: RecentSearchStorage, list: string[]): void {
  try {
    storage.setItem(RHYME_RECENT_KEY, JSON.stringify(list));
  } catch {
    // A failed write leaves the stored list as it was.
  }
}

export function addRecentSearch(storage: RecentSearchStorage, query: string): string[] {
  const text = query.trim().slice(0, RECENT_SEARCH_LENGTH);
  const current = loadRecentSearches(storage);
  if (text === '') return current;
  const key = text.toLowerCase();
  const list = [text, ...current.filter((entry) => entry.toLowerCase() !== key)].slice(
    0,
    RECENT_SEARCHES_LIMIT,
  );
  write(storage, list);
  return list;
}

export function clearRecentSearches(storage: RecentSearchStorage): void {
  write(storage, []);
}
