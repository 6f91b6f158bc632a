// Recordings kept only for the session: when the page unloads, those of every song of the account go.
import { useLiveQuery } from 'dexie-react-hooks';
import { useEffect, useLayoutEffect, useRef } from 'react';

import { useAccountSync } from '../sync/AccountSyncProvider';
import { bulkPurgeRecordings } from './recordings';

export function usePurgeRecordingsOnClose(keepRecordingsAfterSession: boolean): void {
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

  useEffect(() => {
    if (keepRecordingsAfterSession) return undefined;
    const onBeforeUnload = () => {
      const known = latest.current;
      const songIds = known
        ? Promise.resolve(known)
        : (account.db.songs.toCollection().primaryKeys() as Promise<string[]>);
      void songIds
        .then((list) => bulkPurgeRecordings(list))
        .catch((error: unknown) => console.error('Failed to purge recordings on close', error));
    };
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [account, keepRecordingsAfterSession]);
}
