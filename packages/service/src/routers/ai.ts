import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import { AI_UNAVAILABLE, AI_UNUSABLE } from '../ai/gateway.js';
import { metaphorsPrompt, readMetaphors } from '../ai/metaphors.js';
import {
  AI_SECTION_TYPES,
  MAX_FEEDBACK_LENGTH,
  MAX_REPLY_LENGTH,
  MAX_SECTION_LENGTH,
  MAX_AI_RHYMES,
  MAX_SONG_LENGTH,
  aiRhymesPrompt,
  capAtLineEnd,
  chatPrompt,
  feedbackPrompt,
  generateSectionPrompt,
  generateSongPrompt,
  readLyrics,
  readRhymes,
  readSuggestions,
  suggestLinePrompt,
} from '../ai/prompts.js';
import {
  MAX_IMAGE_BASE64_LENGTH,
  MAX_TRANSCRIPTION_LENGTH,
  TRANSCRIPTION_TYPES,
  checkTranscriptionImage,
  transcribeImagePrompt,
} from '../ai/transcription.js';
import { aiProcedure } from '../ai/limits.js';
import { router } from '../trpc.js';
import { boundedArray } from './inputs.js';
import { SEARCH_TOO_LONG } from './rhyme.js';

export { AI_UNAVAILABLE };

/** The song's metadata as the AI procedures take it; null counts as absent. */
export const AI_METADATA = {
  genre: z.string().max(50).nullish(),
  key: z.string().max(20).nullish(),
  bpm: z.number().int().min(40).max(240).nullish(),
  preferredLanguage: z.string().max(10).optional(),
};

const CONTEXT_LINES = boundedArray(z.string().max(500), 20);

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

const SECTION_TYPE = z.enum(AI_SECTION_TYPES);

/** A reply with no text in it is no answer. */
function usable(text: string): string {
  if (text.trim() === '') throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
  return text;
}

export const aiRouter = router({
  suggestLine: aiProcedure
    .input(suggestLineInput)
    .mutation(async ({ ctx, input, signal }): Promise<{ suggestions: string[] }> => {
      const reply = await ctx.services.ai.complete(suggestLinePrompt(input), { signal, temperature: 0.9 });
      const suggestions = readSuggestions(reply);
      if (suggestions.length === 0) throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
      return { suggestions };
    }),
  generateSection: aiProcedure
    .input(
      z.object({
        sectionType: SECTION_TYPE,
        existingLyrics: z.string().max(50_000).default(''),
        ...AI_METADATA,
        tone: z.string().max(50).default('natural'),
      }),
    )
    .mutation(async ({ ctx, input, signal }): Promise<{ section: string }> => {
      const reply = await ctx.services.ai.complete(generateSectionPrompt(input), {
        signal,
        temperature: 0.9,
      });
      return { section: usable(readLyrics(reply, MAX_SECTION_LENGTH)) };
    }),
  generateSong: aiProcedure
    .input(
      z.object({
        title: z.string().max(100).nullish(),
        genre: z.string().max(50),
        mood: z.string().max(50),
        theme: z.string().max(200),
        key: AI_METADATA.key,
        bpm: AI_METADATA.bpm,
        structure: boundedArray(SECTION_TYPE, 12, 1),
        style: z.string().max(100).optional(),
        preferredLanguage: AI_METADATA.preferredLanguage,
      }),
    )
    .mutation(async ({ ctx, input, signal }): Promise<{ song: string }> => {
      const reply = await ctx.services.ai.complete(generateSongPrompt(input), { signal, temperature: 0.9 });
      return { song: usable(readLyrics(reply, MAX_SONG_LENGTH)) };
    }),
  feedback: aiProcedure
    .input(
      z.object({
        lyrics: z.string().min(1).max(100_000),
        title: z.string().max(255).nullish(),
        ...AI_METADATA,
      }),
    )
    .mutation(async ({ ctx, input, signal }): Promise<{ feedback: string }> => {
      const reply = await ctx.services.ai.complete(feedbackPrompt(input), { signal, temperature: 0.4 });
      return { feedback: usable(capAtLineEnd(reply.trim(), MAX_FEEDBACK_LENGTH)) };
    }),
  chat: aiProcedure
    .input(
      z.object({
        messages: boundedArray(
          z.object({ role: z.enum(['user', 'assistant']), content: z.string().min(1).max(10_000) }),
          10,
          1,
        ),
        ...AI_METADATA,
        currentLyrics: z.string().max(2000).default(''),
      }),
    )
    .mutation(async ({ ctx, input, signal }): Promise<{ reply: string }> => {
      const reply = await ctx.services.ai.complete(chatPrompt(input), { signal, temperature: 0.7 });
      // Capped so that, sent back as memory, the reply stays within a message's limit.
      return { reply: usable(capAtLineEnd(reply.trim(), MAX_REPLY_LENGTH)) };
    }),
  aiRhymes: aiProcedure
    .input(
      z.object({
        word: z.string().trim().min(1).max(100, SEARCH_TOO_LONG),
        count: z.number().int().min(1).max(MAX_AI_RHYMES),
        preferredLanguage: AI_METADATA.preferredLanguage,
      }),
    )
    .query(async ({ ctx, input, signal }): Promise<{ rhymes: string[] }> => {
      const reply = await ctx.services.ai.complete(aiRhymesPrompt(input), { signal, temperature: 0.8 });
      const rhymes = readRhymes(reply, input.word, input.count);
      if (rhymes.length === 0) throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
      return { rhymes };
    }),
  getMetaphors: aiProcedure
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
  transcribeImage: aiProcedure
    .input(
      z.object({
        imageBase64: z.string().min(1).max(MAX_IMAGE_BASE64_LENGTH),
        mimeType: z.enum(TRANSCRIPTION_TYPES),
      }),
    )
    .mutation(async ({ ctx, input, signal }): Promise<{ text: string }> => {
      checkTranscriptionImage(input.imageBase64, input.mimeType);
      const reply = await ctx.services.ai.complete(transcribeImagePrompt(input.imageBase64, input.mimeType), {
        signal,
        temperature: 0,
      });
      return { text: usable(capAtLineEnd(reply.trim(), MAX_TRANSCRIPTION_LENGTH)) };
    }),
});
