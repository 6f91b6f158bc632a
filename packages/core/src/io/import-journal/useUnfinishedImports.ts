// At the start of an account's session: the imports the app did not live to finish are finished or reported.
import { useEffect, useRef } from 'react';

import { notify } from '../../shell/toasts/notify';
import { finishUnfinishedImports, type FinishImportDeps } from './finish';

/** Runs once per account, after song sync has started (the effect runs after the sync hook's). */
export function useUnfinishedImports(accountId: string, deps: FinishImportDeps): void {
  const depsRef = useRef(deps);
  useEffect(() => {
    depsRef.current = deps;
  });
  const startedFor = useRef<string | null>(null);
  useEffect(() => {
    if (startedFor.current === accountId) return;
    startedFor.current = accountId;
    void finishUnfinishedImports(accountId, depsRef.current)
      .then((texts) => {
        for (const text of texts) notify('info', text);
      })
      .catch((error: unknown) => console.error('Unfinished imports could not be read', error));
  }, [accountId]);
}
