import { z } from 'zod';

import type { Success } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';
import { BASE_PATH, PROVIDER, SONG_ID } from './inputs.js';

export const storageRouter = router({
  backup: protectedProcedure
    .input(z.object({ songId: SONG_ID, provider: PROVIDER, basePath: BASE_PATH }))
    .mutation(({ ctx, input }): Success => {
      ctx.services.backups.backup(ctx.caller, input.songId, input.provider, input.basePath);
      return { success: true };
    }),

  backupAll: protectedProcedure
    .input(z.object({ provider: PROVIDER, basePath: BASE_PATH }))
    .mutation(({ ctx, input }) => ctx.services.backups.backupAll(ctx.caller, input.provider, input.basePath)),
});
