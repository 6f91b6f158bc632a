import { z } from 'zod';

import type { Success } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';
import { boundedArray, ENTITY_ID, MEMBERS_LIMIT } from './inputs.js';

const ok: Success = { success: true };
const item = z.object({ id: ENTITY_ID });

export const trashRouter = router({
  list: protectedProcedure.query(({ ctx }) => ctx.services.trash.list(ctx.caller)),

  restoreSong: protectedProcedure.input(item).mutation(({ ctx, input }): Success => {
    ctx.services.trash.restoreSong(ctx.caller, input.id);
    return ok;
  }),

  restoreProject: protectedProcedure.input(item).mutation(({ ctx, input }): Success => {
    ctx.services.trash.restoreProject(ctx.caller, input.id);
    return ok;
  }),

  purgeSong: protectedProcedure.input(item).mutation(({ ctx, input }): Success => {
    ctx.services.trash.purgeSong(ctx.caller, input.id);
    return ok;
  }),

  purgeProject: protectedProcedure.input(item).mutation(({ ctx, input }): Success => {
    ctx.services.trash.purgeProject(ctx.caller, input.id);
    return ok;
  }),

  // With `ids`, only those: the items the caller saw, never one trashed since.
  empty: protectedProcedure
    .input(z.object({ ids: boundedArray(ENTITY_ID, MEMBERS_LIMIT).optional() }).optional())
    .mutation(({ ctx, input }) => ctx.services.trash.empty(ctx.caller, input?.ids)),

  purgeExpired: protectedProcedure.mutation(({ ctx }) => ctx.services.trash.purgeExpired(ctx.caller)),
});
