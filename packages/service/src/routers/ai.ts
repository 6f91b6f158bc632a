import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';

export const AI_UNAVAILABLE = 'AI features are not available on this service.';

function unavailable(): never {
  throw new TRPCError({ code: 'NOT_IMPLEMENTED', message: AI_UNAVAILABLE });
}

// The assistant comes in a later round; until then every call is answered plainly.
const anyInput = z.record(z.unknown()).optional();

export const aiRouter = router({
  suggestLine: protectedProcedure.input(anyInput).mutation((): { suggestions: string[] } => unavailable()),
  generateSection: protectedProcedure.input(anyInput).mutation((): { section: string } => unavailable()),
  generateSong: protectedProcedure.input(anyInput).mutation((): { song: string } => unavailable()),
  feedback: protectedProcedure.input(anyInput).mutation((): { feedback: string } => unavailable()),
  chat: protectedProcedure.input(anyInput).mutation((): { reply: string } => unavailable()),
  aiRhymes: protectedProcedure.input(anyInput).query((): { rhymes: string[] } => unavailable()),
  getMetaphors: protectedProcedure
    .input(anyInput)
    .mutation((): { metaphors: string[]; similes: string[] } => unavailable()),
  transcribeImage: protectedProcedure.input(anyInput).mutation((): { text: string } => unavailable()),
});
