import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import { WORD_DATA_UNAVAILABLE, WordDataUnavailable } from '../lexicon/unavailable.js';
import type { MultiSyllableAnswer, RhymeResult, RhymeSuggestions } from '../model.js';
import type { Caller, Services, WordChoice } from '../services.js';
import { protectedProcedure, router } from '../trpc.js';
import { boundedArray } from './inputs.js';

export const SEARCH_TOO_LONG = 'Search text is too long (at most 100 characters).';
export const WORD = z.string().max(100, SEARCH_TOO_LONG);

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

/** The editor's marks: every distinct word of a song at most, each a word of 1 to 64 characters. */
const MARK_WORDS = z.object({ words: boundedArray(z.string().min(1).max(64), 10_000) });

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

/** What the caller's settings let the word lists show. */
export const choiceOf = (ctx: { services: Services; caller: Caller }): WordChoice =>
  ctx.services.preferences.wordChoice(ctx.caller);

type Prefs = z.output<typeof RHYME_PREFS>;
const sourceOff = (prefs: Prefs): boolean =>
  prefs?.useCmuDictionary === false && prefs.useDatamuseApi === false;

export const rhymeRouter = router({
  getAllSuggestionsWithFallback: protectedProcedure
    .input(z.object({ word: WORD, prefs: RHYME_PREFS, limit: z.number().int().min(1).max(500).default(25) }))
    .query(async ({ ctx, input }): Promise<RhymeSuggestions & { source: 'cmu' | 'none' | 'error' }> => {
      if (sourceOff(input.prefs)) return { perfect: [], near: [], assonance: [], source: 'none' };
      try {
        return {
          ...(await ctx.services.lexicon.suggestions(input.word, input.limit, choiceOf(ctx))),
          source: 'cmu',
        };
      } catch (error) {
        if (error instanceof WordDataUnavailable)
          return { perfect: [], near: [], assonance: [], source: 'error' };
        throw error;
      }
    }),
  getSoundsLike: protectedProcedure
    .input(z.object({ word: WORD, limit: z.number().int().min(1).max(50).default(25), prefs: RHYME_PREFS }))
    .query(({ ctx, input }): Promise<RhymeResult[]> | RhymeResult[] =>
      sourceOff(input.prefs)
        ? []
        : withWordData(() => ctx.services.lexicon.soundsLike(input.word, input.limit, choiceOf(ctx))),
    ),
  findMultiSyllable: protectedProcedure
    .input(
      z.object({
        word: WORD,
        syllables: z.union([z.literal('auto'), z.literal(2), z.literal(3), z.literal(4)]).default('auto'),
        limit: z.number().int().min(1).max(50).default(25),
        prefs: RHYME_PREFS,
      }),
    )
    .query(({ ctx, input }): Promise<MultiSyllableAnswer> | MultiSyllableAnswer =>
      sourceOff(input.prefs)
        ? { results: [], syllables: input.syllables === 'auto' ? 2 : input.syllables }
        : withWordData(() =>
            ctx.services.lexicon.multiSyllable(input.word, input.syllables, input.limit, choiceOf(ctx)),
          ),
    ),
  getWordFamily: protectedProcedure
    .input(z.object({ word: WORD, prefs: RHYME_PREFS }))
    .query(({ ctx, input }) =>
      withWordData(() => ctx.services.lexicon.wordFamily(input.word, choiceOf(ctx))),
    ),
  analyzeLineEndRhymes: protectedProcedure
    .input(MARK_WORDS)
    .query(({ ctx, input }) => withWordData(() => ctx.services.lexicon.lineEndRhymes(input.words))),
  getStressPatterns: protectedProcedure
    .input(MARK_WORDS)
    .query(({ ctx, input }) => withWordData(() => ctx.services.lexicon.stressPatterns(input.words))),
  autocompleteWordsByPrefix: protectedProcedure
    .input(
      z.object({
        prefix: z
          .string()
          .min(1)
          .max(64)
          .regex(/^[A-Za-z]+$/, 'A prefix holds only the letters a-z'),
        limit: z.number().int().min(1).max(50),
      }),
    )
    .query(({ ctx, input }): Promise<string[]> =>
      withWordData(() => ctx.services.lexicon.completions(input.prefix, input.limit, choiceOf(ctx))),
    ),
  getAllSuggestions: protectedProcedure
    .input(z.object({ word: WORD }))
    .query(async ({ ctx, input }): Promise<RhymeSuggestions & { source: 'cmu' }> => ({
      ...(await withWordData(() =>
        ctx.services.lexicon.suggestions(input.word, LOOKUP_LIMIT, choiceOf(ctx)),
      )),
      source: 'cmu',
    })),
});
