// The writing assistant's way out: one OpenAI-compatible chat-completions endpoint, named by the service's settings.
// Without one every AI procedure answers that the features are not available. The key goes only into the request's
// Authorization header; it is never logged, stored or answered.
import { TRPCError } from '@trpc/server';
import { z } from 'zod';

import type { AiGateway, AiSettings, ChatMessage, CompletionOptions } from '../services.js';

export const AI_UNAVAILABLE = 'AI features are not available on this service.';
export const AI_UNREACHABLE = 'The AI service could not be reached.';
export const AI_UNUSABLE = 'The AI service gave no usable answer.';
export const AI_TIMED_OUT = 'The AI service took too long to answer.';
export const AI_DEFAULT_TIMEOUT_MS = 30_000;
/** A chat answer is text of a few thousand characters; anything far beyond that is no answer of ours. */
const MAX_ANSWER_BYTES = 4 * 1024 * 1024;
/** Calls to the endpoint at once, over all accounts: each account's pace alone lets many accounts add up. */
export const MAX_AI_CALLS_IN_FLIGHT = 16;
/** Answer bytes all calls in flight may hold together, well below what the calls' own caps add up to. */
export const MAX_AI_BYTES_HELD = 16 * 1024 * 1024;
export const AI_BUSY = 'The AI service is busy. Please try again in a moment.';

const completionAnswer = z.object({
  choices: z.array(z.object({ message: z.object({ content: z.string() }) })).min(1),
});

class Unusable extends Error {}
class Busy extends Error {}

/** The settings from the environment; null (no endpoint) unless a base address is set. Throws a text on a bad value. */
export function aiSettingsFromEnv(env: NodeJS.ProcessEnv): AiSettings | null {
  const baseUrl = env.VERSARI_SERVICE_AI_BASE_URL?.trim() ?? '';
  if (baseUrl === '') return null;
  let parsed: URL;
  try {
    parsed = new URL(baseUrl);
  } catch {
    throw new Error(`VERSARI_SERVICE_AI_BASE_URL must be an http or https address, got "${baseUrl}".`);
  }
  if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:')
    throw new Error(`VERSARI_SERVICE_AI_BASE_URL must be an http or https address, got "${baseUrl}".`);
  const model = env.VERSARI_SERVICE_AI_MODEL?.trim() ?? '';
  if (model === '')
    throw new Error('VERSARI_SERVICE_AI_MODEL must name the model when an AI address is set.');
  const rawTimeout = env.VERSARI_SERVICE_AI_TIMEOUT_MS?.trim() ?? '';
  const timeoutMs = rawTimeout === '' ? AI_DEFAULT_TIMEOUT_MS : Number(rawTimeout);
  if (!Number.isInteger(timeoutMs) || timeoutMs < 1)
    throw new Error(
      `VERSARI_SERVICE_AI_TIMEOUT_MS must be a whole number of milliseconds, got "${rawTimeout}".`,
    );
  const apiKey = env.VERSARI_SERVICE_AI_API_KEY ?? '';
  return { baseUrl, model, timeoutMs, ...(apiKey !== '' ? { apiKey } : {}) };
}

const unavailableGateway: AiGateway = {
  available: false,
  complete: () => Promise.reject(new TRPCError({ code: 'NOT_IMPLEMENTED', message: AI_UNAVAILABLE })),
};

/**
 * The body up to the cap, read as it arrives: past the cap the rest is never read. Each chunk is taken from the
 * bytes all calls may hold; when they hold too much already, the call ends as busy.
 */
async function readCapped(response: Response, take: (bytes: number) => boolean): Promise<string> {
  const length = Number(response.headers.get('content-length') ?? '0');
  if (length > MAX_ANSWER_BYTES || !response.body) {
    await response.body?.cancel().catch(() => undefined);
    if (length > MAX_ANSWER_BYTES) throw new Unusable();
    return '';
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > MAX_ANSWER_BYTES) {
      await reader.cancel().catch(() => undefined);
      throw new Unusable();
    }
    if (!take(value.byteLength)) {
      await reader.cancel().catch(() => undefined);
      throw new Busy();
    }
    chunks.push(value);
  }
  return Buffer.concat(chunks).toString('utf8');
}

function contentOf(text: string): string {
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Unusable();
  }
  const answer = completionAnswer.safeParse(json);
  if (!answer.success) throw new Unusable();
  return answer.data.choices[0]!.message.content;
}

export function createAiGateway(settings: AiSettings | null | undefined): AiGateway {
  if (!settings) return unavailableGateway;
  const endpoint = `${settings.baseUrl.replace(/\/+$/, '')}/chat/completions`;
  const headers: Record<string, string> = { 'content-type': 'application/json', accept: 'application/json' };
  if (settings.apiKey) headers.authorization = `Bearer ${settings.apiKey}`;
  let inFlight = 0;
  let held = 0;

  return {
    available: true,
    async complete(messages: readonly ChatMessage[], options: CompletionOptions = {}): Promise<string> {
      if (inFlight >= MAX_AI_CALLS_IN_FLIGHT)
        throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: AI_BUSY });
      inFlight++;
      let mine = 0;
      const take = (bytes: number) => {
        if (held + bytes > MAX_AI_BYTES_HELD) return false;
        held += bytes;
        mine += bytes;
        return true;
      };
      const timeout = AbortSignal.timeout(settings.timeoutMs);
      const signal = options.signal ? AbortSignal.any([options.signal, timeout]) : timeout;
      const body = {
        model: settings.model,
        messages,
        ...(options.maxTokens !== undefined ? { max_tokens: options.maxTokens } : {}),
        ...(options.temperature !== undefined ? { temperature: options.temperature } : {}),
      };
      try {
        let response: Response;
        try {
          response = await fetch(endpoint, { method: 'POST', headers, body: JSON.stringify(body), signal });
        } catch (error) {
          if (signal.aborted) throw error;
          throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNREACHABLE });
        }
        if (!response.ok) {
          // The body is not read: it is the endpoint's, and may repeat what was sent.
          await response.body?.cancel().catch(() => undefined);
          console.warn(`[ai] the AI service answered HTTP ${response.status}`);
          throw new Unusable();
        }
        return contentOf(await readCapped(response, take));
      } catch (error) {
        if (error instanceof TRPCError) throw error;
        if (error instanceof Busy) throw new TRPCError({ code: 'TOO_MANY_REQUESTS', message: AI_BUSY });
        if (timeout.aborted && !options.signal?.aborted)
          throw new TRPCError({ code: 'GATEWAY_TIMEOUT', message: AI_TIMED_OUT });
        if (options.signal?.aborted)
          throw new TRPCError({ code: 'CLIENT_CLOSED_REQUEST', message: 'The request was cancelled.' });
        if (error instanceof Unusable) throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
        throw new TRPCError({ code: 'BAD_GATEWAY', message: AI_UNUSABLE });
      } finally {
        inFlight--;
        held -= mine;
      }
    },
  };
}
