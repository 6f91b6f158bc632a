import { TRPCClientError } from '@trpc/client';

/** The tRPC code of an answer the service sent ("UNAUTHORIZED", "NOT_FOUND", ...), or null for anything else. */
export function serviceErrorCode(error: unknown): string | null {
  if (!(error instanceof TRPCClientError)) return null;
  const code: unknown = (error.data as { code?: unknown } | null | undefined)?.code;
  return typeof code === 'string' ? code : null;
}

/**
 * True when the request never got an answer: fetch rejects with a TypeError whose text is the engine's own
 * ("Failed to fetch" in Chromium, "Load failed" in WebKit, "fetch failed" in Node), so the type is what counts.
 * False for an aborted request and for every answer the service sent.
 */
export function isNetworkError(error: unknown): boolean {
  if (error instanceof TRPCClientError) {
    return error.shape == null && error.cause instanceof TypeError;
  }
  return error instanceof TypeError;
}
