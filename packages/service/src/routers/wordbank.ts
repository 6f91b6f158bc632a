import { z } from 'zod';

import { WORD_BANK_KINDS } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';
import { boundedArray } from './inputs.js';

const trimmed = (min: number, max: number) => z.string().trim().min(min).max(max);

export const wordBankEntryInput = z.object({
  word: trimmed(1, 200),
  notes: z.string().max(2000).optional(),
  tags: boundedArray(trimmed(1, 40), 20).default([]),
  source: z
    .object({
      kind: z.enum(WORD_BANK_KINDS),
      seed: z.string().max(100).optional(),
    })
    .optional(),
  linkedSongId: z.string().min(1).max(128).optional(),
});

export const wordbankRouter = router({
  list: protectedProcedure
    .input(z.object({ search: z.string().max(200).optional() }).optional())
    .query(({ ctx, input }) => ctx.services.wordBank.list(ctx.caller, input?.search)),
  create: protectedProcedure.input(wordBankEntryInput).mutation(({ ctx, input }) => {
    ctx.services.wordBank.create(ctx.caller, input);
    return { success: true as const };
  }),
  delete: protectedProcedure
    .input(z.object({ id: z.string().min(1).max(200) }))
    .mutation(({ ctx, input }) => {
      ctx.services.wordBank.delete(ctx.caller, input.id);
      return { success: true as const };
    }),
});
