import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { boundedArray, ENTITY_ID } from './inputs.js';

export const CLASSIFY_LIMIT = 500;

export const syncRouter = router({
  sessionInfo: protectedProcedure.query(({ ctx }) => ctx.services.accounts.sessionInfo(ctx.caller)),

  classifyIds: protectedProcedure
    .input(
      z.object({
        entityType: z.enum(['song', 'project']),
        ids: boundedArray(ENTITY_ID, CLASSIFY_LIMIT),
      }),
    )
    .mutation(({ ctx, input }) => ctx.services.songs.classify(ctx.caller, input.entityType, input.ids)),
});
