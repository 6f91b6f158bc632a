import { z } from 'zod';

import type { Success } from '../model.js';
import { protectedProcedure, publicProcedure, router } from '../trpc.js';

export const authRouter = router({
  login: publicProcedure
    .input(z.object({ email: z.string().max(320), password: z.string().max(1024) }))
    .mutation(({ ctx, input }) =>
      ctx.services.accounts.login(input.email, input.password, ctx.clientAddress),
    ),

  oauthProviders: publicProcedure.query(() => ({ google: true, facebook: true })),

  initDesktopOAuth: publicProcedure
    .input(z.object({ provider: z.enum(['google', 'facebook']) }))
    .mutation(({ ctx, input }) => ctx.services.desktopSignIn.init(input.provider, ctx.clientAddress)),

  pollDesktopOAuth: publicProcedure
    .input(z.object({ nonce: z.string().min(1).max(256) }))
    .query(({ ctx, input }) => ctx.services.desktopSignIn.poll(input.nonce)),

  requestEmailVerification: protectedProcedure.mutation(({ ctx }): Success => {
    ctx.services.accounts.requestEmailVerification(ctx.caller);
    return { success: true };
  }),
});
