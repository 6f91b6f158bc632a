import { publicProcedure, router } from '../trpc.js';

export const licensesRouter = router({
  list: publicProcedure.query(({ ctx }) => ctx.services.licences()),
});
