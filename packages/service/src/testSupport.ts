import { TRPCClientError } from '@trpc/client';

import type { AppRouter } from './routers/_app.js';

/** The tRPC error a call failed with; fails the test when it succeeded. */
export async function failure(promise: Promise<unknown>): Promise<TRPCClientError<AppRouter>> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof TRPCClientError) return error as TRPCClientError<AppRouter>;
    throw error;
  }
  throw new Error('expected the call to fail');
}
