// At application start the service removes trash items past their retention; the page then refreshes its trash
// view and drops the recordings of the songs that went for good.

import type { QueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';

import { queryClient as defaultQueryClient, parseProcedureResult, trpcClient } from '../api';
import { purgeRecordingsForSongs } from '../audio/recordings';

export interface TrashSweepDeps {
  purgeExpired?: () => Promise<unknown>;
  queryClient?: QueryClient;
}

export async function sweepTrash(deps: TrashSweepDeps = {}): Promise<void> {
  const purgeExpired = deps.purgeExpired ?? (() => trpcClient.trash.purgeExpired.mutate());
  const cache = deps.queryClient ?? defaultQueryClient;
  try {
    const answer = parseProcedureResult('trash.purgeExpired', await purgeExpired());
    if (answer.purged > 0) await cache.invalidateQueries({ queryKey: [['trash', 'list']] });
    if (answer.purgedSongIds.length > 0) await purgeRecordingsForSongs(answer.purgedSongIds);
  } catch (error) {
    console.error('Trash sweep failed', error);
  }
}

/** Once per mount of the application view; a repeated effect run in the same mount does nothing. */
export function useTrashSweep(deps: TrashSweepDeps = {}): void {
  const ran = useRef(false);
  const first = useRef(deps);
  useEffect(() => {
    if (ran.current) return;
    ran.current = true;
    void sweepTrash(first.current);
  }, []);
}
