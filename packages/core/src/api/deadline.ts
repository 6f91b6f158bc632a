// Every call of the service has a deadline: a service that takes the connection and never answers must not hold
// a push, a pull or a sign-in for good.

export const REQUEST_DEADLINE_MS = 30_000;

/** A request without an answer in time; a TypeError, as fetch reports every other request that got no answer. */
export class ServiceDeadlineError extends TypeError {
  constructor(ms: number) {
    super(`The service did not answer within ${Math.round(ms / 1000)} s`);
    this.name = 'ServiceDeadlineError';
  }
}

type Fetch = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

/**
 * fetch with a deadline over the whole exchange, the body included: the answer is read before it is handed on
 * (the service's answers are small). An abort by the caller still aborts.
 */
export function fetchWithDeadline(ms: number = REQUEST_DEADLINE_MS, fetchImpl?: Fetch): Fetch {
  return async (input, init) => {
    const controller = new AbortController();
    const outer = init?.signal;
    const passAbort = () => controller.abort(outer?.reason);
    if (outer?.aborted) passAbort();
    else outer?.addEventListener('abort', passAbort, { once: true });
    const deadline = new ServiceDeadlineError(ms);
    const timer = setTimeout(() => controller.abort(deadline), ms);
    try {
      const request = { ...init, signal: controller.signal };
      const response = await (fetchImpl ? fetchImpl(input, request) : fetch(input, request));
      const body = await response.arrayBuffer();
      return new Response(response.status === 204 || response.status === 304 ? null : body, {
        status: response.status,
        statusText: response.statusText,
        headers: response.headers,
      });
    } catch (error) {
      if (controller.signal.reason === deadline) throw deadline;
      throw error;
    } finally {
      clearTimeout(timer);
      outer?.removeEventListener('abort', passAbort);
    }
  };
}
