// Recordings kept only for the session: when the page unloads, those of every song of the account go.
import { useLiveQuery } from 'dexie-react-hooks';
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';

import { useAccountSync } from '../sync/AccountSyncProvider';
import { withTimeout } from '../storage/withTimeout';
import { bulkPurgeRecordings } from './recordings';

/** How long a window's own close waits for the purge. */
export const CLOSE_PURGE_BUDGET_MS = 2000;

/**
 * Installs the purge at unload and returns it for a close the page itself runs: the web view may end the page
 * before an unawaited purge is through, so a close that can wait awaits it (bounded; it never rejects).
 */
export function usePurgeRecordingsOnClose(keepRecordingsAfterSession: boolean): () => Promise<void> {
  const account = useAccountSync();
  const ids = useLiveQuery(
    () =>
      account.db.songs
        .toCollection()
        .primaryKeys()
        .catch(() => [] as string[]),
    [account],
  );
  const latest = useRef<readonly string[] | undefined>(undefined);
  useLayoutEffect(() => {
    latest.current = ids as readonly string[] | undefined;
  }, [ids]);

  const purge = useCallback(() => {
    const known = latest.current;
    const songIds = known
      ? Promise.resolve(known)
      : (account.db.songs.toCollection().primaryKeys() as Promise<string[]>);
    return songIds
      .then((list) => bulkPurgeRecordings(list))
      .catch((error: unknown) => console.error('Failed to purge recordings on close', error));
  }, [account]);

  useEffect(() => {
    if (keepRecordingsAfterSession) return undefined;
    const onBeforeUnload = () => void purge();
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [keepRecordingsAfterSession, purge]);

  return useCallback(async () => {
    if (keepRecordingsAfterSession) return;
    await withTimeout(purge(), CLOSE_PURGE_BUDGET_MS);
  }, [keepRecordingsAfterSession, purge]);
}
