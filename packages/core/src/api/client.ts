// The one client of the service: an inspecting link for PRECONDITION_REQUIRED, then batched HTTP with superjson;
// the query cache that React components read through `trpc`.

import { MutationCache, onlineManager, QueryCache, QueryClient } from '@tanstack/react-query';
import { createTRPCClient, httpBatchLink, httpLink, splitLink, type TRPCLink } from '@trpc/client';
import { createTRPCReact } from '@trpc/react-query';
import { observable } from '@trpc/server/observable';
import type { AppRouter } from '@versari/service/routers/_app';
import superjson from 'superjson';

import { apiBaseUrl } from './baseUrl';
import { getRequestHeaders } from './clientHeader';
import { fetchWithDeadline, REQUEST_DEADLINE_MS } from './deadline';
import { checkSessionExpired, checkUpgradeRequired } from './handlers';
import { serviceClock, timedFetch, type ServiceClock } from './serviceClock';

export type { AppRouter };

const answerListeners = new Set<() => void>();

/** Told after every call the service answered with success: work waiting for the service may go now. */
export function onServiceAnswer(listener: () => void): () => void {
  answerListeners.add(listener);
  return () => void answerListeners.delete(listener);
}

function tellServiceAnswered(): void {
  for (const listener of [...answerListeners]) {
    try {
      listener();
    } catch {
      // One listener's fault is not the call's.
    }
  }
}

/**
 * Sees every operation, hook or direct call alike, and passes it on unchanged; never retries. A failure is
 * inspected for an upgrade request; a success is told to `onServiceAnswer`.
 */
export function upgradeInspectingLink(): TRPCLink<AppRouter> {
  return () =>
    ({ op, next }) =>
      observable((observer) =>
        next(op).subscribe({
          next: (value) => {
            observer.next(value);
            tellServiceAnswered();
          },
          error: (error) => {
            checkUpgradeRequired(error);
            observer.error(error);
          },
          complete: () => observer.complete(),
        }),
      );
}

/**
 * Calls whose body may pass the service's everyday limit; the service allows that only when the call is a
 * request's one call, so these never share a batch.
 */
const LARGE_BODY_PROCEDURES: ReadonlySet<string> = new Set(['project.importBundle', 'ai.transcribeImage']);

export function createServiceClient(
  baseUrl: string = apiBaseUrl,
  clock: ServiceClock = serviceClock,
  deadlineMs: number = REQUEST_DEADLINE_MS,
) {
  const transport = {
    url: `${baseUrl}/api/trpc`,
    transformer: superjson,
    headers: () => getRequestHeaders(),
    fetch: timedFetch(clock, fetchWithDeadline(deadlineMs)),
  };
  return createTRPCClient<AppRouter>({
    links: [
      upgradeInspectingLink(),
      splitLink({
        condition: (op) => LARGE_BODY_PROCEDURES.has(op.path),
        true: httpLink(transport),
        false: httpBatchLink({
          ...transport,
          maxURLLength: Infinity,
          // The service takes at most 50 calls per request.
          maxItems: 50,
        }),
      }),
    ],
  });
}

/** The browser's own answer, where it has one. */
function syncOnline(): void {
  if (typeof navigator !== 'undefined' && typeof navigator.onLine === 'boolean') {
    onlineManager.setOnline(navigator.onLine);
  }
}

/**
 * The cache learns of the connection only from later "online" and "offline" events; a start while offline would
 * send the first queries out to fail instead of pausing them. It takes the browser's answer when made and when
 * mounted, and follows the events from then on.
 */
class ServiceQueryClient extends QueryClient {
  constructor(config: ConstructorParameters<typeof QueryClient>[0]) {
    super(config);
    syncOnline();
  }

  override mount(): void {
    super.mount();
    syncOnline();
  }
}

export function createQueryClient(): QueryClient {
  return new ServiceQueryClient({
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
