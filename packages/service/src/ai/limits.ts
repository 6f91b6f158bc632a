// The writing assistant's pace: each call costs the endpoint's time (and money), so one account may not
// take it from everyone else.
import { TRPCError } from '@trpc/server';

import { protectedProcedure } from '../trpc.js';

/** A songwriter asks far less often; a script would ask far more. */
export const AI_CALLS_PER_MINUTE = 30;
export const TOO_MANY_AI_CALLS = 'Too many AI requests in a minute. Please wait a moment and try again.';

/** A signed-in procedure that reaches the writing assistant, counted against the account's pace. */
export const aiProcedure = protectedProcedure.use(({ ctx, next }) => {
  if (ctx.services.ai.available && !ctx.services.aiCalls.take([ctx.caller.userId]))
    throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: TOO_MANY_AI_CALLS });
  return next();
});
