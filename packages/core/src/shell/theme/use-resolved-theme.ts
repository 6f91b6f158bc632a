import { useCallback, useSyncExternalStore } from 'react';

import type { AppearancePreferences } from '../../prefs';
import type { ResolvedTheme } from './palette';

const DARK_QUERY = '(prefers-color-scheme: dark)';

// Pages without media queries (tests outside a browser) take the default dark look.
const darkQuery = (): MediaQueryList | null =>
  typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(DARK_QUERY)
    : null;

/** "dark" and "light" as they are; "system" follows the operating system's colour scheme while mounted. */
export function useResolvedTheme(theme: AppearancePreferences['theme']): ResolvedTheme {
  const followsSystem = theme === 'system';
  const subscribe = useCallback(
    (onChange: () => void) => {
      const query = followsSystem ? darkQuery() : null;
      query?.addEventListener('change', onChange);
      return () => query?.removeEventListener('change', onChange);
    },
    [followsSystem],
  );
  const snapshot = useCallback(
    () => (followsSystem ? (darkQuery()?.matches ?? true) : true),
    [followsSystem],
  );
  const systemDark = useSyncExternalStore(subscribe, snapshot, () => true);
  if (theme === 'light') return 'light';
  if (theme === 'dark') return 'dark';
  return systemDark ? 'dark' : 'light';
}
