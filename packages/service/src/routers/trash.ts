import { protectedProcedure, router } from '../trpc.js';

export const trashRouter = router({
  list: protectedProcedure.query(({ ctx }) => ctx.services.trash.list(ctx.caller)),
  purgeExpired: protectedProcedure.mutation(({ ctx }) => ctx.services.trash.purgeExpired(ctx.caller)),
});
