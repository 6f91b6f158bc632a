// Two application-wide reactions to service errors, each a single slot that its owner fills while mounted.

import { TRPCClientError } from '@trpc/client';

import { serviceErrorCode } from './errors';
import { getAuthToken } from './token';

type Handler = () => void;

let sessionExpiredHandler: Handler | null = null;
let upgradeRequiredHandler: Handler | null = null;

/** Registered by the account gate while a signed-in account is shown; nothing clears the slot. */
export function setSessionExpiredHandler(handler?: Handler | null): void {
  sessionExpiredHandler = handler ?? null;
}

/** Registered by the update banner while it is shown; nothing clears the slot. */
export function setUpgradeRequiredHandler(handler?: Handler | null): void {
  upgradeRequiredHandler = handler ?? null;
}

/** For the query cache's final errors only: calls made directly on the client leave UNAUTHORIZED to their caller. */
export function checkSessionExpired(error: unknown): void {
  if (
    error instanceof TRPCClientError &&
    serviceErrorCode(error) === 'UNAUTHORIZED' &&
    getAuthToken() !== ''
  ) {
    sessionExpiredHandler?.();
  }
}

/** For every failed operation, however it was made. */
export function checkUpgradeRequired(error: unknown): void {
  if (serviceErrorCode(error) === 'PRECONDITION_REQUIRED') upgradeRequiredHandler?.();
}
