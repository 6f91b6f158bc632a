// The page's everyday requests (a batch of queries by GET, or of mutations by POST with a JSON body) answered
// straight from the router's procedures, in tRPC's wire form. tRPC's Fetch handler builds a Request, a Response,
// their body streams and several abort signals per call, which cost the service more than the procedures
// themselves; anything else (an unknown or mistyped procedure, a malformed input, a streaming or form request, too
// many calls) is left to it, so that its answers stay as they are.
import type { AnyTRPCRouter } from '@trpc/server';
import {
  getErrorShape,
  getHTTPStatusCode,
  getTRPCErrorFromUnknown,
  transformTRPCResponse,
} from '@trpc/server/unstable-core-do-not-import';
import { TRPCError } from '@trpc/server';

import { UNREADABLE } from './annotations.js';
import type { Context, ProcedureMeta } from './trpc.js';
import { annotatesMoreThanNoInput, MAX_CALLS } from './trpc.js';

export interface BatchAnswer {
  status: number;
  body: string;
}

type Procedure = ((opts: {
  path: string;
  getRawInput: () => Promise<unknown>;
  ctx: Context;
  type: 'query' | 'mutation';
  signal: AbortSignal | undefined;
  batchIndex: number;
}) => Promise<unknown>) & { _def: { type: string; meta?: ProcedureMeta } };

function parseInputs(text: string | null): Record<string, unknown> | null {
  if (text === null || text === '') return {};
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/**
 * Answers the batch, or null when it is not one this path takes (the caller hands it to tRPC's own handler).
 * `body` is the request's text for a POST; `signal` aborts when the client has gone away.
 */
export async function answerBatch(
  router: AnyTRPCRouter,
  url: URL,
  method: string,
  body: string | undefined,
  ctx: Context,
  onError: (error: TRPCError, path: string) => void,
  signal?: AbortSignal,
): Promise<BatchAnswer | null> {
  const params = [...url.searchParams.keys()];
  if (url.searchParams.get('batch') !== '1' || params.some((p) => p !== 'batch' && p !== 'input'))
    return null;
  const type = method === 'GET' ? 'query' : method === 'POST' ? 'mutation' : null;
  if (type === null) return null;
  const paths = url.pathname.slice('/api/trpc/'.length).split(',');
  if (paths.length > MAX_CALLS) return null;
  const procedures = router._def.procedures as Record<string, Procedure | undefined>;
  const calls = paths.map((path) => procedures[path]);
  if (calls.some((proc) => proc === undefined || proc._def.type !== type)) return null;
  const inputs = parseInputs(type === 'query' ? url.searchParams.get('input') : (body ?? ''));
  if (inputs === null) return null;

  const config = router._def._config;
  // As tRPC does: every input of the batch is read once, when the first call asks, and a fault in one fails all.
  let read: Promise<Record<number, unknown>> | null = null;
  let readInputs: Record<number, unknown> | undefined;
  const readAll = () =>
    (read ??= (async () => {
      const acc: Record<number, unknown> = {};
      for (const index of paths.keys()) {
        const input = inputs[index];
        // A signed-out call takes plain JSON: refused before superjson reads any of it.
        if (calls[index]?._def.meta?.signedOut === true && annotatesMoreThanNoInput(input))
          throw new TRPCError({ code: 'BAD_REQUEST', message: UNREADABLE });
        if (input !== undefined) acc[index] = config.transformer.input.deserialize(input);
      }
      readInputs = acc;
      return acc;
    })());

  const results = await Promise.all(
    calls.map(async (proc, index) => {
      const path = paths[index] as string;
      try {
        const data = await (proc as Procedure)({
          path,
          getRawInput: async () => (await readAll())[index],
          ctx,
          type,
          signal,
          batchIndex: index,
        });
        return { result: { data } };
      } catch (cause) {
        const error = getTRPCErrorFromUnknown(cause);
        onError(error, path);
        return {
          error: getErrorShape({ config, ctx, error, input: readInputs?.[index], path, type }),
          original: error,
        };
      }
    }),
  );
  const errors = results.map((r) => ('original' in r ? r.original : undefined));
  const json = results.map((r) => ('original' in r ? { error: r.error } : r));
  return {
    status: getHTTPStatusCode(json, errors),
    body: JSON.stringify(transformTRPCResponse(config, json)),
  };
}
