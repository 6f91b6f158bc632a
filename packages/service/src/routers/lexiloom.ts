import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { choiceOf, SEARCH_TOO_LONG, withWordData, WORD } from './rhyme.js';

/** The phrase searches' keyword; matched as text, never as a pattern. */
const KEYWORD = z.string().min(1).max(100, SEARCH_TOO_LONG);
const LIMIT = z.number().int().min(1).max(50);

export const lexiloomRouter = router({
  getAdjectives: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(({ ctx, input }) =>
      withWordData(() => ctx.services.lexicon.adjectives(input.word, choiceOf(ctx))),
    ),
  getAssociations: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(({ ctx, input }) =>
      withWordData(() => ctx.services.lexicon.associations(input.word, choiceOf(ctx))),
    ),
  searchSlang: protectedProcedure
    .input(z.object({ keyword: KEYWORD, limit: LIMIT, maxRegister: z.enum(['strong', 'vulgar']) }))
    .query(({ ctx, input }) => ctx.services.curated.slang(input.keyword, input.limit, input.maxRegister)),
  searchPhrases: protectedProcedure
    .input(z.object({ keyword: KEYWORD, limit: LIMIT }))
    .query(({ ctx, input }) =>
      withWordData(() => ctx.services.lexicon.idioms(input.keyword, input.limit, choiceOf(ctx))),
    ),
  searchFigures: protectedProcedure
    .input(z.object({ keyword: KEYWORD, limit: LIMIT }))
    .query(({ ctx, input }) => ctx.services.curated.figures(input.keyword, input.limit)),
});
