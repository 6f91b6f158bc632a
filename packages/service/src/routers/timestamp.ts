import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { SONG_ID } from './inputs.js';

const ID = z.string().min(1).max(64);

export const timestampRouter = router({
  create: protectedProcedure
    .input(z.object({ songId: SONG_ID, versionId: ID }))
    .mutation(({ ctx, input }) => ctx.services.timestamps.create(ctx.caller, input.songId, input.versionId)),

  get: protectedProcedure
    .input(z.object({ id: ID }))
    .query(({ ctx, input }) => ctx.services.timestamps.get(ctx.caller, input.id)),

  list: protectedProcedure
    .input(
      z.union([
        z.object({ songId: SONG_ID }).strict(),
        z.object({ limit: z.number().int().min(1).max(100) }).strict(),
      ]),
    )
    .query(({ ctx, input }) => ctx.services.timestamps.list(ctx.caller, input)),
});
