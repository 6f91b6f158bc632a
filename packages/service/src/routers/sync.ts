import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { ENTITY_ID } from './inputs.js';

export const CLASSIFY_LIMIT = 500;

export const syncRouter = router({
  sessionInfo: protectedProcedure.query(({ ctx }) => ctx.services.accounts.sessionInfo(ctx.caller)),

  classifyIds: protectedProcedure
    .input(
      z.object({
        entityType: z.enum(['song', 'project']),
        ids: z.array(ENTITY_ID).max(CLASSIFY_LIMIT),
      }),
    )
    .mutation(({ ctx, input }) => ctx.services.songs.classify(ctx.caller, input.entityType, input.ids)),
});
