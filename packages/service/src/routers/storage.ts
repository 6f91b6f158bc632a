import { z } from 'zod';

import type { Success } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';
import { ACCESS_TOKEN, BASE_PATH, PROVIDER, SONG_ID } from './inputs.js';

// A cloud provider's folder is written with the page's access token there, used for this request only.
const target = { provider: PROVIDER, basePath: BASE_PATH, accessToken: ACCESS_TOKEN };

export const storageRouter = router({
  backup: protectedProcedure
    .input(z.object({ songId: SONG_ID, ...target }))
    .mutation(async ({ ctx, input }): Promise<Success> => {
      const { songId, ...where } = input;
      await ctx.services.backups.backup(ctx.caller, songId, where);
      return { success: true };
    }),

  backupAll: protectedProcedure
    .input(z.object({ ...target, since: z.number().int().nonnegative().max(8.64e15).optional() }))
    .mutation(({ ctx, input }) => {
      const { since, ...where } = input;
      return ctx.services.backups.backupAll(ctx.caller, where, since);
    }),
});
