import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import { AI_UNAVAILABLE, AI_UNUSABLE } from '../ai/gateway.js';
import { metaphorsPrompt, readMetaphors } from '../ai/metaphors.js';
import { readSuggestions, suggestLinePrompt } from '../ai/prompts.js';
import { protectedProcedure, router } from '../trpc.js';
import { SEARCH_TOO_LONG } from './rhyme.js';

export { AI_UNAVAILABLE };

function unavailable(): never {
  throw new TRPCError({ code: 'NOT_IMPLEMENTED', message: AI_UNAVAILABLE });
}

/** The song's metadata as the AI procedures take it; null counts as absent. */
export const AI_METADATA = {
  genre: z.string().max(50).nullish(),
  key: z.string().max(20).nullish(),
  bpm: z.number().int().min(40).max(240).nullish(),
  preferredLanguage: z.string().max(10).optional(),
};

const CONTEXT_LINES = z.array(z.string().max(500)).max(20);

/** The editor's inline shape (mode, cursor context, song id) or the panel's (none of them: the next line). */
const suggestLineInput = z
  .object({
    lyrics: z.string().max(50_000),
    ...AI_METADATA,
    tone: z.string().max(50).default('natural'),
    songId: z.string().max(200).nullish(),
    mode: z.enum(['next-line', 'complete-line']).default('next-line'),
    partialLine: z.string().max(500).optional(),
    cursorContext: z
      .object({ before: CONTEXT_LINES, after: CONTEXT_LINES, section: z.string().max(50).nullish() })
      .optional(),
  })
  .refine((input) => input.mode !== 'complete-line' || (input.partialLine ?? '').trim() !== '', {
    message: 'A line to complete must not be empty',
    path: ['partialLine'],
  });

// The assistant comes in a later round; until then every call is answered plainly.
const anyInput = z.record(z.unknown()).optional();

export const aiRouter = router({
  suggestLine: protectedProcedure
    .input(suggestLineInput)
    .mutation(async ({ ctx, input, signal }): Promise<{ suggestions: string[] }> => {
      const reply = await ctx.services.ai.complete(suggestLinePrompt(input), { signal, temperature: 0.9 });
      const suggestions = readSuggestions(reply);
      if (suggestions.length === 0) throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
      return { suggestions };
    }),
  generateSection: protectedProcedure.input(anyInput).mutation((): { section: string } => unavailable()),
  generateSong: protectedProcedure.input(anyInput).mutation((): { song: string } => unavailable()),
  feedback: protectedProcedure.input(anyInput).mutation((): { feedback: string } => unavailable()),
  chat: protectedProcedure.input(anyInput).mutation((): { reply: string } => unavailable()),
  aiRhymes: protectedProcedure.input(anyInput).query((): { rhymes: string[] } => unavailable()),
  getMetaphors: protectedProcedure
    .input(
      z.object({
        concept: z.string().trim().min(1).max(100, SEARCH_TOO_LONG),
        count: z.number().int().min(1).max(10),
        style: z.string().max(50).optional(),
      }),
    )
    .mutation(async ({ ctx, input, signal }): Promise<{ metaphors: string[]; similes: string[] }> => {
      const reply = await ctx.services.ai.complete(metaphorsPrompt(input), { signal, temperature: 0.9 });
      const answer = readMetaphors(reply, input.count);
      if (answer.metaphors.length + answer.similes.length === 0)
        throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
      return answer;
    }),
  transcribeImage: protectedProcedure.input(anyInput).mutation((): { text: string } => unavailable()),
});
