// Rules that decide whether a change kept on this machine before sign-in may be handed to the signed-in account.
// Pure: the session clock and the service's classification come in as plain values.

export interface SessionInfo {
  userId: string;
  /** When the current session signed in, in ms since 1970 UTC; null when the service does not know. */
  signedInAt: number | null;
  serverNow: number;
}

export interface SessionClock {
  signedInAt: number | null;
  serverNow: number;
  /** The device clock when the session answer arrived. */
  deviceNow: number;
}

export type AdoptionOp = 'create' | 'update' | 'delete';

export interface EntityRef {
  entityType: string;
  entityId: string;
}

export interface AdoptionCandidate {
  key: string;
  entityType: string;
  entityId: string;
  op: AdoptionOp | null;
  createdAt: string | null;
  /** An entity that must be the account's before this change may be adopted. */
  requires?: EntityRef;
}

export type KeepReason =
  | 'no-op'
  | 'invalid-id'
  | 'no-sign-in-time'
  | 'unknown-queue-time'
  | 'queued-before-session'
  | 'queued-after-now'
  | 'server-disagrees'
  | 'dependency-not-owned'
  | 'target-has-pending-change';

export type AdoptionDecision =
  { decision: 'adopt' } | { decision: 'retry-later' } | { decision: 'keep'; reason: KeepReason };

export interface Classification {
  owned: string[];
  foreign: string[];
  unknown: string[];
}

export type EntityStatus = 'owned' | 'foreign' | 'unknown';

export interface AdoptionPlan {
  /** null: the service must be asked. */
  localVerdicts: Map<string, AdoptionDecision | null>;
  idsByType: Map<string, string[]>;
  decide(classifications: ReadonlyMap<string, Classification>): Map<string, AdoptionDecision>;
}

export const DEFAULT_MARGIN_MS = 300_000;
/** How far past the service's clock a queued time may lie; device clocks drift, but not by this much. */
const AFTER_NOW_ALLOWANCE_MS = 300_000;
export const CLASSIFY_CHUNK_SIZE = 500;
const MAX_ID_LENGTH = 128;

const ADOPT: AdoptionDecision = { decision: 'adopt' };
const RETRY: AdoptionDecision = { decision: 'retry-later' };
const keep = (reason: KeepReason): AdoptionDecision => ({ decision: 'keep', reason });

const STRICT_ISO = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$/;

/** Milliseconds of a strict ISO 8601 time, or null for anything else (including dates that do not exist). */
export function parseStrictIsoTime(text: unknown): number | null {
  if (typeof text !== 'string') return null;
  const match = STRICT_ISO.exec(text);
  if (!match) return null;
  const [, year, month, day, hours, minutes, seconds, fraction, zone] = match;
  // Dates are normalised by the parser (February 30 becomes March 2), so the fields are checked first.
  const m = Number(month);
  const d = Number(day);
  if (m < 1 || m > 12 || d < 1 || d > new Date(Date.UTC(Number(year), m, 0)).getUTCDate()) return null;
  if (Number(hours) > 23 || Number(minutes) > 59 || Number(seconds) > 59) return null;
  if (zone !== 'Z' && (Number(zone!.slice(1, 3)) > 23 || Number(zone!.slice(4, 6)) > 59)) return null;
  const millis = (fraction ?? '').padEnd(3, '0').slice(0, 3);
  const parsed = Date.parse(`${year}-${month}-${day}T${hours}:${minutes}:${seconds}.${millis}${zone}`);
  return Number.isFinite(parsed) ? parsed : null;
}

function checkMargin(marginMs: number): void {
  if (typeof marginMs !== 'number' || !Number.isFinite(marginMs) || marginMs < 0) {
    throw new RangeError(`account-scope: marginMs must be a finite number >= 0, got ${String(marginMs)}`);
  }
}

function checkClock(clock: SessionClock): void {
  const finite = (value: unknown) => typeof value === 'number' && Number.isFinite(value);
  if (
    clock === null ||
    typeof clock !== 'object' ||
    !(clock.signedInAt === null || finite(clock.signedInAt)) ||
    !finite(clock.serverNow) ||
    !finite(clock.deviceNow)
  ) {
    throw new RangeError('account-scope: the session clock must hold finite times');
  }
}

/** Where a device time lies against the current sign-in: undefined when inside it. */
function placeTime(
  time: unknown,
  clock: SessionClock & { signedInAt: number },
  marginMs: number,
): KeepReason | undefined {
  const parsed = parseStrictIsoTime(time);
  if (parsed === null) return 'unknown-queue-time';
  const onServerClock = parsed - (clock.deviceNow - clock.serverNow);
  if (onServerClock < clock.signedInAt + marginMs) return 'queued-before-session';
  if (onServerClock > clock.serverNow + AFTER_NOW_ALLOWANCE_MS) return 'queued-after-now';
  return undefined;
}

export function isWithinSession(
  time: string,
  clock: SessionClock,
  marginMs: number = DEFAULT_MARGIN_MS,
): boolean {
  checkMargin(marginMs);
  checkClock(clock);
  if (clock.signedInAt === null) return false;
  return placeTime(time, { ...clock, signedInAt: clock.signedInAt }, marginMs) === undefined;
}

const isValidId = (id: unknown): id is string =>
  typeof id === 'string' && id.length >= 1 && id.length <= MAX_ID_LENGTH;

function localVerdict(
  candidate: AdoptionCandidate,
  clock: SessionClock,
  marginMs: number,
): AdoptionDecision | null {
  if (candidate.op === null) return keep('no-op');
  if (!isValidId(candidate.entityId)) return keep('invalid-id');
  if (clock.signedInAt === null) return keep('no-sign-in-time');
  const reason = placeTime(candidate.createdAt, { ...clock, signedInAt: clock.signedInAt }, marginMs);
  return reason === undefined ? null : keep(reason);
}

function addId(
  idsByType: Map<string, string[]>,
  seen: Map<string, Set<string>>,
  type: string,
  id: string,
): void {
  let typeSeen = seen.get(type);
  if (!typeSeen) {
    typeSeen = new Set();
    seen.set(type, typeSeen);
    idsByType.set(type, []);
  }
  if (typeSeen.has(id)) return;
  typeSeen.add(id);
  idsByType.get(type)!.push(id);
}

function statusLookup(classifications: ReadonlyMap<string, Classification>) {
  const byType = new Map<string, Map<string, EntityStatus | null>>();
  for (const [type, classification] of classifications) {
    const statuses = new Map<string, EntityStatus | null>();
    for (const status of ['owned', 'foreign', 'unknown'] as const) {
      for (const id of classification[status] ?? []) {
        const before = statuses.get(id);
        // An id the service puts in two lists is as good as unanswered.
        statuses.set(id, before === undefined || before === status ? status : null);
      }
    }
    byType.set(type, statuses);
  }
  return (type: string, id: string): EntityStatus | null => byType.get(type)?.get(id) ?? null;
}

export function planAdoption(
  candidates: readonly AdoptionCandidate[],
  clock: SessionClock,
  marginMs: number = DEFAULT_MARGIN_MS,
): AdoptionPlan {
  checkMargin(marginMs);
  checkClock(clock);
  const localVerdicts = new Map<string, AdoptionDecision | null>();
  for (const candidate of candidates) {
    if (localVerdicts.has(candidate.key)) {
      throw new TypeError(`account-scope: duplicate candidate key ${candidate.key}`);
    }
    localVerdicts.set(candidate.key, localVerdict(candidate, clock, marginMs));
  }

  const idsByType = new Map<string, string[]>();
  const seen = new Map<string, Set<string>>();
  for (const candidate of candidates) {
    if (localVerdicts.get(candidate.key) !== null) continue;
    addId(idsByType, seen, candidate.entityType, candidate.entityId);
    if (candidate.requires && isValidId(candidate.requires.entityId)) {
      addId(idsByType, seen, candidate.requires.entityType, candidate.requires.entityId);
    }
  }

  const decide = (classifications: ReadonlyMap<string, Classification>) => {
    const statusOf = statusLookup(classifications);
    const decisions = new Map<string, AdoptionDecision>();
    const inProgress = new Set<string>();

    const ownDecision = (candidate: AdoptionCandidate): AdoptionDecision => {
      const local = localVerdicts.get(candidate.key);
      if (local) return local;
      const status = statusOf(candidate.entityType, candidate.entityId);
      if (status === null) return RETRY;
      const expected: EntityStatus = candidate.op === 'create' ? 'unknown' : 'owned';
      return status === expected ? ADOPT : keep('server-disagrees');
    };

    const decideOne = (candidate: AdoptionCandidate): AdoptionDecision => {
      const known = decisions.get(candidate.key);
      if (known) return known;
      if (inProgress.has(candidate.key)) return keep('dependency-not-owned');
      inProgress.add(candidate.key);
      let decision = ownDecision(candidate);
      if (decision.decision === 'adopt' && candidate.requires) {
        decision = dependencyDecision(candidate.requires);
      }
      inProgress.delete(candidate.key);
      decisions.set(candidate.key, decision);
      return decision;
    };

    const dependencyDecision = (required: EntityRef): AdoptionDecision => {
      if (!isValidId(required.entityId)) return keep('dependency-not-owned');
      const status = statusOf(required.entityType, required.entityId);
      if (status === 'owned') return ADOPT;
      const creates = candidates.filter(
        (other) =>
          other.op === 'create' &&
          other.entityType === required.entityType &&
          other.entityId === required.entityId,
      );
      const results = creates.map(decideOne);
      if (results.some((result) => result.decision === 'adopt')) return ADOPT;
      if (status === null || results.some((result) => result.decision === 'retry-later')) return RETRY;
      return keep('dependency-not-owned');
    };

    for (const candidate of candidates) decideOne(candidate);
    return decisions;
  };

  return { localVerdicts, idsByType, decide };
}

export function chunkIds<T>(ids: readonly T[], size: number = CLASSIFY_CHUNK_SIZE): T[][] {
  if (!Number.isInteger(size) || size <= 0) {
    throw new RangeError(`chunkIds: size must be a positive integer, got ${String(size)}`);
  }
  const chunks: T[][] = [];
  for (let start = 0; start < ids.length; start += size) chunks.push(ids.slice(start, start + size));
  return chunks;
}

export async function classifyInChunks(
  entityType: string,
  ids: readonly string[],
  classify: (entityType: string, chunk: string[]) => Promise<Classification>,
): Promise<Classification> {
  const joined: Classification = { owned: [], foreign: [], unknown: [] };
  for (const chunk of chunkIds([...new Set(ids)])) {
    const answer = await classify(entityType, chunk);
    const asked = new Set(chunk);
    for (const status of ['owned', 'foreign', 'unknown'] as const) {
      for (const id of answer[status] ?? []) if (asked.has(id)) joined[status].push(id);
    }
  }
  return joined;
}

export function adoptionSeqs(existing: Iterable<number>, count: number): number[] {
  if (!Number.isInteger(count) || count < 0) {
    throw new RangeError(`adoptionSeqs: count must be a non-negative integer, got ${String(count)}`);
  }
  let smallest = 0;
  for (const seq of existing) if (Number.isFinite(seq) && seq < smallest) smallest = seq;
  const top = Math.floor(smallest);
  return Array.from({ length: count }, (_, i) => top - count + i);
}
