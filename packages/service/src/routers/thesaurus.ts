import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { choiceOf, withWordData, WORD } from './rhyme.js';

export const thesaurusRouter = router({
  getSynonyms: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(({ ctx, input }) => withWordData(() => ctx.services.lexicon.synonyms(input.word, choiceOf(ctx)))),
});
