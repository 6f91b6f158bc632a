import { initTRPC, TRPCError } from '@trpc/server';
import superjson from 'superjson';
import { ZodError } from 'zod';

import { compareVersions } from './clientVersion.js';
import type { Caller, Services } from './services.js';

export interface Context {
  services: Services;
  /** The bearer token of the request, if any. */
  token: string | null;
  /** The session behind the token; looked up once per HTTP request, however many operations it batches. */
  caller: () => Caller | null;
  /** The version named by X-Versari-Client; null when the header is missing or malformed. */
  clientVersion: string | null;
}

export const SESSION_ENDED = 'Your session has ended. Please sign in again.';
export const UPGRADE_REQUIRED = 'This version of Versari is no longer supported. Please update.';

/** One line per failure, naming the field: "title: String must contain at most 1000 character(s)". */
function describeZodError(error: ZodError): string {
  return error.issues
    .map((issue) => (issue.path.length > 0 ? `${issue.path.join('.')}: ${issue.message}` : issue.message))
    .join('; ');
}

const t = initTRPC.context<Context>().create({
  transformer: superjson,
  isDev: false,
  errorFormatter({ shape, error }) {
    const zod = error.cause instanceof ZodError ? error.cause : null;
    const internal = error.code === 'INTERNAL_SERVER_ERROR';
    return {
      code: shape.code,
      // Internal faults keep their details in the log, not in the answer.
      message: zod
        ? describeZodError(zod)
        : internal
          ? 'Something went wrong on the service.'
          : shape.message,
      data: { code: shape.data.code, httpStatus: shape.data.httpStatus, path: shape.data.path },
    };
  },
});

export const router = t.router;

/** Refuses clients below the configured minimum version, per operation. */
function checkClient(ctx: Context): void {
  const min = ctx.services.settings.minClientVersion;
  if (min !== null && ctx.clientVersion !== null && compareVersions(ctx.clientVersion, min) < 0) {
    throw new TRPCError({ code: 'PRECONDITION_REQUIRED', message: UPGRADE_REQUIRED });
  }
}

export const publicProcedure = t.procedure.use(({ ctx, next }) => {
  checkClient(ctx);
  return next();
});

// One middleware for both checks keeps the per-operation overhead of a batch low.
export const protectedProcedure = t.procedure.use(({ ctx, next }) => {
  checkClient(ctx);
  const caller = ctx.caller();
  if (!caller) throw new TRPCError({ code: 'UNAUTHORIZED', message: SESSION_ENDED });
  return next({ ctx: { caller } });
});
