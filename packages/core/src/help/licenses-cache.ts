// The last licence list the service gave, kept once per installation so that the licences page works offline.

import { z } from 'zod';

import { dataSourceLicenseSchema, type DataSourceLicense } from '../api/procedures';
import { readLocal, writeLocal } from '../storage/localStore';

export const LICENSES_CACHE_KEY = 'versari_licenses_cache';

const cachedList = z.array(dataSourceLicenseSchema);

/** The saved list; null when there is none, or what is stored is not a list of licences. */
export function readLicensesCache(): DataSourceLicense[] | null {
  if (typeof window === 'undefined') return null;
  const text = readLocal(LICENSES_CACHE_KEY);
  if (text === null) return null;
  try {
    const parsed = cachedList.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

/** Saves the list; a store that is full or disabled keeps the old copy, or none. */
export function writeLicensesCache(list: readonly DataSourceLicense[]): void {
  writeLocal(LICENSES_CACHE_KEY, JSON.stringify(list));
}
