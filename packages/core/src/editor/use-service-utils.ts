// The service client for the editor's background answers (completion, inline suggestions). The editor also runs
// without a service (its own tests, a bare harness): then there is none, and those features stay quiet.
import { TRPCContext } from '@trpc/react-query/shared';
import { useContext } from 'react';

import { trpc } from '../api';

export type ServiceUtils = ReturnType<typeof trpc.useUtils>;

export function useServiceUtils(): ServiceUtils | null {
  const provided = useContext(TRPCContext) !== null;
  // Whether a provider is there does not change while the editor is mounted, so the hooks run in the same order.
  return provided ? trpc.useUtils() : null;
}
