import { z } from 'zod';

import type { Success } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';
import { preferencesDocument } from './inputs.js';

export const userRouter = router({
  getProfile: protectedProcedure.query(({ ctx }) => ctx.services.accounts.profile(ctx.caller)),

  patchPreferences: protectedProcedure.input(preferencesDocument).mutation(({ ctx, input }): Success => {
    ctx.services.preferences.patch(ctx.caller, input);
    return { success: true };
  }),

  updatePreferences: protectedProcedure.input(preferencesDocument).mutation(({ ctx, input }): Success => {
    ctx.services.preferences.replace(ctx.caller, input);
    return { success: true };
  }),

  exportMyData: protectedProcedure.query(({ ctx }) => ctx.services.accounts.exportData(ctx.caller)),

  deleteMyAccount: protectedProcedure
    .input(z.object({ password: z.string().max(1024).optional(), confirm: z.literal(true) }))
    .mutation(async ({ ctx, input }): Promise<Success> => {
      await ctx.services.accounts.deleteAccount(ctx.caller, input.password, ctx.clientAddress);
      return { success: true };
    }),
});
