// The one client of the service: an inspecting link for PRECONDITION_REQUIRED, then batched HTTP with superjson;
// the query cache that React components read through `trpc`.

import { MutationCache, QueryCache, QueryClient } from '@tanstack/react-query';
import { createTRPCClient, httpBatchLink, type TRPCLink } from '@trpc/client';
import { createTRPCReact } from '@trpc/react-query';
import { observable } from '@trpc/server/observable';
import type { AppRouter } from '@versari/service/routers/_app';
import superjson from 'superjson';

import { apiBaseUrl } from './baseUrl';
import { getRequestHeaders } from './clientHeader';
import { checkSessionExpired, checkUpgradeRequired } from './handlers';
import { serviceClock, timedFetch, type ServiceClock } from './serviceClock';

export type { AppRouter };

/** Sees every failed operation, hook or direct call alike, and passes it on unchanged; never retries. */
export function upgradeInspectingLink(): TRPCLink<AppRouter> {
  return () =>
    ({ op, next }) =>
      observable((observer) =>
        next(op).subscribe({
          next: (value) => observer.next(value),
          error: (error) => {
            checkUpgradeRequired(error);
            observer.error(error);
          },
          complete: () => observer.complete(),
        }),
      );
}

export function createServiceClient(baseUrl: string = apiBaseUrl, clock: ServiceClock = serviceClock) {
  return createTRPCClient<AppRouter>({
    links: [
      upgradeInspectingLink(),
      httpBatchLink({
        url: `${baseUrl}/api/trpc`,
        transformer: superjson,
        headers: () => getRequestHeaders(),
        maxURLLength: Infinity,
        // The service takes at most 50 calls per request.
        maxItems: 50,
        fetch: timedFetch(clock),
      }),
    ],
  });
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    // Final errors only: the cache reports after the retry.
    queryCache: new QueryCache({ onError: checkSessionExpired }),
    mutationCache: new MutationCache({ onError: checkSessionExpired }),
    defaultOptions: {
      queries: { staleTime: 300_000, retry: 1, refetchOnWindowFocus: false },
    },
  });
}

export const trpcClient = createServiceClient();
export const queryClient = createQueryClient();
/** Hooks per procedure; the page's root provides `trpcClient` and `queryClient` to it. */
export const trpc = createTRPCReact<AppRouter>();
