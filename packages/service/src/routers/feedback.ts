import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';

export const FEEDBACK_MESSAGE_LIMIT = 5000;

const diagnostics = z.object({
  platform: z.enum(['web', 'desktop', 'mobile']),
  appVersion: z.string().max(50),
  articleId: z.string().max(200).optional(),
  route: z.string().max(500).optional(),
  locale: z.string().max(35).optional(),
});

export const feedbackSubmitInput = z.object({
  category: z.enum(['bug', 'idea', 'question']),
  message: z.string().trim().min(1).max(FEEDBACK_MESSAGE_LIMIT),
  email: z.string().trim().max(320).email().optional(),
  diagnostics,
});

export const feedbackRouter = router({
  submit: protectedProcedure.input(feedbackSubmitInput).mutation(({ ctx, input }) => {
    ctx.services.feedback.submit(ctx.caller, input, ctx.clientAddress);
    return { ok: true as const };
  }),
});
