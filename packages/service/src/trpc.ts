import { initTRPC, TRPCError } from '@trpc/server';
import superjson, { SuperJSON } from 'superjson';
import { ZodError } from 'zod';

import { checkPayload, RefusedAnnotation, UNREADABLE } from './annotations.js';
import { compareVersions } from './clientVersion.js';
import { MAX_INPUT_DEPTH } from './jsonShape.js';
import { jsonSize, makeWellFormed, refusedKeyPath, UnknownKind } from './jsonSize.js';
import type { Caller, Services } from './services.js';

export interface Context {
  services: Services;
  /** The bearer token of the request, if any. */
  token: string | null;
  /** The session behind the token; looked up once per HTTP request, however many operations it batches. */
  caller: () => Caller | null;
  /** The version named by X-Versari-Client; null when the header is missing or malformed. */
  clientVersion: string | null;
  /** Where the request came from, for the limits on guessing. */
  clientAddress: string;
  /** What is left of the request's answer size; each answer of a batch draws from it. */
  answerBudget: { remaining: number };
}

/** Calls one batched request may carry. */
export const MAX_CALLS = 50;
export const TOO_MANY_CALLS = `Too many calls in one request (at most ${MAX_CALLS}).`;
/** The library's own text for a batch above its limit, answered as ours. */
const LIBRARY_TOO_MANY_CALLS = 'Batch call exceeds maximum size';
/** An input may be no larger than this once superjson's references are expanded (JSON text, UTF-16 units). */
export const MAX_EXPANDED_INPUT = 8 * 1024 * 1024;
/** Every answer of one request together, as JSON text: far above a real account's full pull. */
export const ANSWER_BUDGET = 64 * 1024 * 1024;
export const ANSWER_TOO_LARGE = 'The answer is too large to send in one piece.';

export const SESSION_ENDED = 'Your session has ended. Please sign in again.';
export const UPGRADE_REQUIRED = 'This version of Versari is no longer supported. Please update.';

/** The first failure only, naming the field: "title: String must contain at most 1000 character(s)". */
function describeZodError(error: ZodError): string {
  const issue = error.issues[0];
  if (!issue) return error.message;
  return issue.path.length > 0 ? `${issue.path.join('.')}: ${issue.message}` : issue.message;
}

/** The field of an input that alone exceeds the limit, as a prefix of the message. */
function oversizedField(input: unknown): string {
  if (input === null || typeof input !== 'object' || Array.isArray(input)) return '';
  const entry = Object.entries(input).find(([, child]) => jsonSize(child) > MAX_EXPANDED_INPUT);
  return entry ? `${entry[0]}: ` : '';
}

/** Whether a superjson payload carries annotations (types or references) beside its JSON. */
export function hasAnnotations(payload: unknown): boolean {
  return payload !== null && typeof payload === 'object' && (payload as { meta?: unknown }).meta != null;
}

/**
 * Whether the payload carries annotations beyond the one the client sends for a call without input (the value
 * undefined): what a signed-out call may not send.
 */
export function annotatesMoreThanNoInput(payload: unknown): boolean {
  if (!hasAnnotations(payload)) return false;
  const { json, meta } = payload as { json?: unknown; meta: Record<string, unknown> };
  const keys = Object.keys(meta).filter((key) => key !== 'v');
  const values = meta.values;
  const noInput =
    (json === undefined || json === null) &&
    keys.length === 1 &&
    Array.isArray(values) &&
    values.length === 1 &&
    values[0] === 'undefined';
  return !noInput;
}

/** Nesting of an input's value, below the batch's and superjson's own two levels of the request. */
const MAX_VALUE_DEPTH = MAX_INPUT_DEPTH - 2;
const TOO_DEEP = `The request is nested too deeply (at most ${MAX_INPUT_DEPTH} levels).`;

/**
 * Whether the value nests deeper than `limit` once references are in place: a chain of references nests far
 * deeper than the text that carried it. Each object is walked once, and never deeper than the limit.
 */
function nestsDeeperThan(value: unknown, limit: number): boolean {
  const below = new Map<object, number>();
  // An object that contains itself has no JSON form: the size bound refuses it, so its loop is not followed.
  const open = new Set<object>();
  const depth = (v: unknown, room: number): number => {
    if (v === null || typeof v !== 'object' || open.has(v)) return 0;
    const known = below.get(v);
    if (known !== undefined) return known;
    if (room <= 0) return Number.POSITIVE_INFINITY;
    open.add(v);
    let deepest = 0;
    const children: Iterable<unknown> =
      Array.isArray(v) || v instanceof Set
        ? v
        : v instanceof Map
          ? [...v.keys(), ...v.values()]
          : Object.values(v);
    for (const child of children) {
      deepest = Math.max(deepest, depth(child, room - 1));
      if (deepest >= room) return Number.POSITIVE_INFINITY;
    }
    open.delete(v);
    below.set(v, deepest + 1);
    return deepest + 1;
  };
  return depth(value, limit + 1) > limit;
}

/** Values that were read with superjson's annotations: a signed-out call may send none. */
const annotated = new WeakSet<object>();

/**
 * Reads one call's input: superjson, then a bound on its size with every reference expanded, before anything
 * else walks or writes it out; then every text made well-formed, once, so that limits and storage see what the
 * page counts.
 */
function deserializeInput(payload: unknown): unknown {
  try {
    checkPayload(payload);
  } catch (error) {
    if (!(error instanceof RefusedAnnotation)) throw error;
    throw new TRPCError({ code: 'BAD_REQUEST', message: error.message });
  }
  let value: unknown;
  try {
    value = superjson.deserialize(payload as Parameters<typeof superjson.deserialize>[0]);
  } catch {
    throw new TRPCError({ code: 'BAD_REQUEST', message: 'The request could not be read.' });
  }
  // Past 8 MiB an input may be only as large as it was sent (the one procedure whose requests may be larger
  // sends plain values): references must not grow it. Without superjson's annotations the value is the parsed
  // JSON itself, of known kinds and no larger than its text, so there is nothing to measure.
  if (hasAnnotations(payload)) {
    if (value !== null && typeof value === 'object') annotated.add(value);
    if (nestsDeeperThan(value, MAX_VALUE_DEPTH))
      throw new TRPCError({ code: 'BAD_REQUEST', message: TOO_DEEP });
    let expanded: number;
    try {
      expanded = jsonSize(value);
    } catch (error) {
      if (!(error instanceof UnknownKind)) throw error;
      throw new TRPCError({ code: 'BAD_REQUEST', message: error.message });
    }
    if (expanded > MAX_EXPANDED_INPUT && expanded > jsonSize(payload)) {
      throw new TRPCError({
        code: 'BAD_REQUEST',
        message: `${oversizedField(value)}Too large once its references are expanded (at most 8 MiB).`,
      });
    }
  }
  // Such a key could be stored but never answered again: every later read of it would fail.
  const refused = refusedKeyPath(value);
  if (refused !== null) {
    const key = refused.slice(refused.lastIndexOf('.') + 1);
    throw new TRPCError({ code: 'BAD_REQUEST', message: `${refused}: A key may not be named "${key}".` });
  }
  return makeWellFormed(value);
}

/**
 * Answers write an object named from many places once, with references to it: a group of rhyming words that
 * each of its words names grows the answer with the words, not with their pairs.
 */
const answers = new SuperJSON({ dedupe: true });

export interface ProcedureMeta {
  /** Answered without a session: its input is plain JSON, without superjson's annotations. */
  signedOut?: boolean;
}

const t = initTRPC
  .context<Context>()
  .meta<ProcedureMeta>()
  .create({
    transformer: {
      input: { serialize: (value: unknown) => superjson.serialize(value), deserialize: deserializeInput },
      output: answers,
    },
    isDev: false,
    errorFormatter({ shape, error }) {
      const zod = error.cause instanceof ZodError ? error.cause : null;
      const internal = error.code === 'INTERNAL_SERVER_ERROR';
      return {
        code: shape.code,
        // Internal faults keep their details in the log, not in the answer.
        message: zod
          ? describeZodError(zod)
          : internal
            ? 'Something went wrong on the service.'
            : shape.message === LIBRARY_TOO_MANY_CALLS
              ? TOO_MANY_CALLS
              : shape.message,
        data: { code: shape.data.code, httpStatus: shape.data.httpStatus, path: shape.data.path },
      };
    },
  });

export const router = t.router;

/** Whether the client is below the configured minimum version. */
export function clientTooOld(ctx: Context): boolean {
  const min = ctx.services.settings.minClientVersion;
  return min !== null && ctx.clientVersion !== null && compareVersions(ctx.clientVersion, min) < 0;
}

/** Refuses clients below the configured minimum version, per operation. */
function checkClient(ctx: Context): void {
  if (clientTooOld(ctx)) throw new TRPCError({ code: 'PRECONDITION_REQUIRED', message: UPGRADE_REQUIRED });
}

/** Fails a call whose answer would take the request beyond its answer budget, instead of the whole process. */
function chargeAnswer(ctx: Context, data: unknown): void {
  ctx.answerBudget.remaining -= jsonSize(data, { written: 'once' });
  if (ctx.answerBudget.remaining < 0)
    throw new TRPCError({ code: 'PAYLOAD_TOO_LARGE', message: ANSWER_TOO_LARGE });
}

export const publicProcedure = t.procedure
  .meta({ signedOut: true })
  .use(async ({ ctx, next, getRawInput }) => {
    checkClient(ctx);
    // Read already where the batch is answered directly; this holds for any other way in.
    const raw = await getRawInput();
    if (raw !== null && typeof raw === 'object' && annotated.has(raw))
      throw new TRPCError({ code: 'BAD_REQUEST', message: UNREADABLE });
    const result = await next();
    if (result.ok) chargeAnswer(ctx, result.data);
    return result;
  });

// One middleware for all checks keeps the per-operation overhead of a batch low.
export const protectedProcedure = t.procedure.use(async ({ ctx, next }) => {
  checkClient(ctx);
  const caller = ctx.caller();
  if (!caller) throw new TRPCError({ code: 'UNAUTHORIZED', message: SESSION_ENDED });
  const result = await next({ ctx: { caller } });
  if (result.ok) chargeAnswer(ctx, result.data);
  return result;
});
