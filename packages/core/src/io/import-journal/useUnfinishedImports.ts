// At the start of an account's session, and when the service answers again after an import's answer was lost:
// the imports the app did not finish are finished or reported.
import { useEffect, useRef } from 'react';

import { onServiceAnswer } from '../../api';
import { notify } from '../../shell/toasts/notify';
import { finishUnfinishedImports, type FinishImportDeps } from './finish';
import { ImportJournalDamagedError, takeImportsWaitingForService } from './journal';

/** Runs once per account, after song sync has started (the effect runs after the sync hook's). */
export function useUnfinishedImports(accountId: string, deps: FinishImportDeps): void {
  const depsRef = useRef(deps);
  useEffect(() => {
    depsRef.current = deps;
  });
  const startedFor = useRef<string | null>(null);
  useEffect(() => {
    let busy = false;
    let closed = false;
    const finish = () => {
      if (busy) return;
      busy = true;
      void finishUnfinishedImports(accountId, depsRef.current)
        .then((texts) => {
          if (closed) return;
          for (const text of texts) notify('info', text);
        })
        .catch((error: unknown) => {
          if (error instanceof ImportJournalDamagedError && !closed) notify('info', error.message);
          else console.error('Unfinished imports could not be read', error);
        })
        .finally(() => (busy = false));
    };
    if (startedFor.current !== accountId) {
      startedFor.current = accountId;
      finish();
    }
    const stop = onServiceAnswer(() => {
      if (!busy && takeImportsWaitingForService()) finish();
    });
    return () => {
      closed = true;
      stop();
    };
  }, [accountId]);
}
