import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import { WORD_DATA_UNAVAILABLE, WordDataUnavailable } from '../lexicon/unavailable.js';
import type { RhymeSuggestions } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';

export const WORD = z.string().max(100);

/** How the page asks for rhymes; the one offline source stands behind both source switches. */
export const RHYME_PREFS = z
  .object({
    useCmuDictionary: z.boolean(),
    useDatamuseApi: z.boolean(),
    cacheResults: z.boolean(),
    cacheExpiryHours: z.number().finite(),
  })
  .partial()
  .optional();

const LOOKUP_LIMIT = 100;

/** Runs a word-data call; without the data it fails as unavailable rather than internally. */
export async function withWordData<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (error) {
    if (error instanceof WordDataUnavailable)
      throw new TRPCError({ code: 'SERVICE_UNAVAILABLE', message: WORD_DATA_UNAVAILABLE, cause: error });
    throw error;
  }
}

type Prefs = z.output<typeof RHYME_PREFS>;
const sourceOff = (prefs: Prefs): boolean =>
  prefs?.useCmuDictionary === false && prefs.useDatamuseApi === false;

export const rhymeRouter = router({
  getAllSuggestionsWithFallback: protectedProcedure
    .input(z.object({ word: WORD, prefs: RHYME_PREFS, limit: z.number().int().min(1).max(500).default(25) }))
    .query(async ({ ctx, input }): Promise<RhymeSuggestions & { source: 'cmu' | 'none' | 'error' }> => {
      if (sourceOff(input.prefs)) return { perfect: [], near: [], assonance: [], source: 'none' };
      try {
        return { ...(await ctx.services.lexicon.suggestions(input.word, input.limit)), source: 'cmu' };
      } catch (error) {
        if (error instanceof WordDataUnavailable)
          return { perfect: [], near: [], assonance: [], source: 'error' };
        throw error;
      }
    }),
  getAllSuggestions: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(async ({ ctx, input }): Promise<RhymeSuggestions & { source: 'cmu' }> => ({
      ...(await withWordData(() => ctx.services.lexicon.suggestions(input.word, LOOKUP_LIMIT))),
      source: 'cmu',
    })),
});
