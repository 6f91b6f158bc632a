import { protectedProcedure, router } from '../trpc.js';

export const projectRouter = router({
  list: protectedProcedure.query(({ ctx }) => ctx.services.projects.list(ctx.caller)),
});
