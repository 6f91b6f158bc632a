import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { withWordData, WORD } from './rhyme.js';

export const lexiloomRouter = router({
  getAdjectives: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(({ ctx, input }) => withWordData(() => ctx.services.lexicon.adjectives(input.word))),
  getAssociations: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(({ ctx, input }) => withWordData(() => ctx.services.lexicon.associations(input.word))),
});
