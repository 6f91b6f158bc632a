// Hands data kept on the machine before sign-in to the account being prepared, only where the service's clock and
// classification prove it is this account's; everything else stays where it is, with the reason.

import type { DexieOptions } from 'dexie';
import { z } from 'zod';

import { defaultPreferences, normalizePreferences } from '../prefs';
import {
  DAILY_REMINDER_SHOWN_AT_KEY,
  EMAIL_VERIFY_BANNER_DISMISSED_KEY,
  GOALS_STATS_KEY,
  LEGACY_DEVICE_DATA_TAKER_KEY,
  PREFERENCES_KEY,
  PREFERENCES_META_KEY,
  QUARANTINE_DATABASE,
  RHYME_RECENT_KEY,
  WEEKLY_REPORT_SHOWN_AT_KEY,
  goalsStatsKey,
  preferencesKey,
  preferencesMetaKey,
} from '../storage/accountScope';
import { readLocal, removeLocal, writeLocal } from '../storage/localStore';
import type { SyncAccount } from '../storage/openSyncAccount';
import type { OutboxEntry, SongRow } from '../storage/syncDatabase';
import { TIMED_OUT, withTimeout } from '../storage/withTimeout';
import {
  CLASSIFY_CHUNK_SIZE,
  DEFAULT_MARGIN_MS,
  adoptionSeqs,
  classifyInChunks,
  isWithinSession,
  planAdoption,
  type AdoptionCandidate,
  type AdoptionPlan,
  type Classification,
  type SessionClock,
  type SessionInfo,
} from './account-scope';
import { QuarantineDatabase, databaseExists, type QuarantineRecord } from './quarantine-db';

export const sessionInfoSchema = z.object({
  userId: z.string(),
  signedInAt: z.number().nullable(),
  serverNow: z.number(),
});
const classificationSchema = z.object({
  owned: z.array(z.string()),
  foreign: z.array(z.string()),
  unknown: z.array(z.string()),
});

export type ClassifiableType = 'song' | 'project';

/** The two procedures the adoption uses, as the service client offers them. */
export interface AdoptionClient {
  sync: {
    sessionInfo: { query(): Promise<unknown> };
    classifyIds: { mutate(input: { entityType: ClassifiableType; ids: string[] }): Promise<unknown> };
  };
}

export interface SessionAnswer {
  info: SessionInfo;
  deviceNow: number;
}

export interface AdoptionOptions {
  quarantine?: QuarantineDatabase;
  sessionAnswer?: () => Promise<SessionAnswer>;
  timeoutMs?: number;
  marginMs?: number;
  now?: () => number;
  /** Where the quarantine lives when none is given (tests). */
  dexie?: DexieOptions;
}

export interface AdoptionOutcome {
  adopted: number;
  stranded: Record<string, number>;
  retryLater: number;
  sessionChanged: boolean;
}

const CLASSIFY_CALLS = 3;
const CLASSIFY_ORDER: readonly ClassifiableType[] = ['project', 'song'];
const DEFAULT_CONSULT_MS = 4000;

type Consultation =
  | { kind: 'retry-later' }
  | { kind: 'session-changed' }
  | { kind: 'local-only'; plan: AdoptionPlan }
  | { kind: 'classified'; plan: AdoptionPlan; classifications: Map<string, Classification> };

export type AdoptOneResult =
  'adopted' | 'already-adopted' | 'target-has-adopted-change' | 'target-has-pending-change' | 'seq-taken';

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

const isNonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function candidateOf(record: QuarantineRecord): AdoptionCandidate {
  const entry = record.entry;
  let op: AdoptionCandidate['op'] = null;
  if (entry && isNonEmptyText(record.entityId)) {
    const payload = entry.payload as unknown;
    if (entry.op === 'create' && isPlainObject(payload) && payload.id === record.entityId) op = 'create';
    else if (
      entry.op === 'update' &&
      isPlainObject(payload) &&
      (payload.id === undefined || payload.id === record.entityId)
    ) {
      op = 'update';
    } else if (entry.op === 'delete') op = 'delete';
  }
  const candidate: AdoptionCandidate = {
    key: record.key,
    entityType: record.entityType,
    entityId: record.entityId,
    op,
    createdAt: typeof entry?.createdAt === 'string' ? entry.createdAt : null,
  };
  if (record.entityType === 'song' && op === 'create') {
    const fromPayload = (entry!.payload as unknown as Record<string, unknown>)._initialProjectId;
    const fromRow = (record.row as unknown as Record<string, unknown> | null)?._initialProjectId;
    const projectId = isNonEmptyText(fromPayload) ? fromPayload : isNonEmptyText(fromRow) ? fromRow : null;
    if (projectId) candidate.requires = { entityType: 'project', entityId: projectId };
  }
  return candidate;
}

async function ownSessionAnswer(client: AdoptionClient, now: () => number): Promise<SessionAnswer> {
  const info = sessionInfoSchema.parse(await client.sync.sessionInfo.query());
  return { info, deviceNow: now() };
}

async function consult(
  account: SyncAccount,
  client: AdoptionClient,
  candidates: AdoptionCandidate[],
  options: AdoptionOptions,
): Promise<Consultation> {
  const now = options.now ?? Date.now;
  let first: SessionAnswer;
  try {
    first = options.sessionAnswer ? await options.sessionAnswer() : await ownSessionAnswer(client, now);
  } catch {
    return { kind: 'retry-later' };
  }
  if (first.info.userId !== account.accountId) return { kind: 'session-changed' };
  const clock: SessionClock = {
    signedInAt: first.info.signedInAt,
    serverNow: first.info.serverNow,
    deviceNow: first.deviceNow,
  };
  let plan: AdoptionPlan;
  try {
    plan = planAdoption(candidates, clock, options.marginMs ?? DEFAULT_MARGIN_MS);
  } catch {
    return { kind: 'retry-later' };
  }
  if (plan.idsByType.size === 0) return { kind: 'local-only', plan };

  try {
    const classifications = new Map<string, Classification>();
    let callsLeft = CLASSIFY_CALLS;
    for (const type of CLASSIFY_ORDER) {
      const ids = plan.idsByType.get(type) ?? [];
      // Ids beyond the budget stay unanswered; their changes wait for a later start.
      const asked = ids.slice(0, callsLeft * CLASSIFY_CHUNK_SIZE);
      if (asked.length === 0) continue;
      callsLeft -= Math.ceil(asked.length / CLASSIFY_CHUNK_SIZE);
      classifications.set(
        type,
        await classifyInChunks(type, asked, async (entityType, chunk) =>
          classificationSchema.parse(
            await client.sync.classifyIds.mutate({ entityType: entityType as ClassifiableType, ids: chunk }),
          ),
        ),
      );
    }
    const second = sessionInfoSchema.parse(await client.sync.sessionInfo.query());
    if (second.userId !== account.accountId) return { kind: 'session-changed' };
    // A new sign-in happened meanwhile: the clock that placed the changes no longer holds.
    if (second.signedInAt !== first.info.signedInAt) return { kind: 'retry-later' };
    return { kind: 'classified', plan, classifications };
  } catch {
    return { kind: 'local-only', plan };
  }
}

/** One adoption: the song row, the outbox entry and the mark appear together or not at all. */
export async function adoptOne(
  account: SyncAccount,
  record: QuarantineRecord,
  seq: number,
): Promise<AdoptOneResult> {
  if (record.entityType !== 'song') throw new Error(`No local tables for ${record.entityType}`);
  const { db } = account;
  return db.transaction('rw', db.songs, db.outbox, db.adoptions, async () => {
    if (await db.adoptions.get(record.key)) return 'already-adopted';
    const queued = await db.outbox.where('entityId').equals(record.entityId).toArray();
    if (queued.some((entry) => entry.seq < 0)) return 'target-has-adopted-change';
    const row = await db.songs.get(record.entityId);
    if (queued.length > 0 || row?._dirty === 1) return 'target-has-pending-change';
    if (await db.outbox.get(seq)) return 'seq-taken';
    const source = (record.row ?? record.entry?.payload) as unknown;
    if (isPlainObject(source)) {
      await db.songs.put({ ...(source as unknown as SongRow), id: record.entityId, _dirty: 1 });
    }
    await db.outbox.put({
      ...(record.entry as OutboxEntry),
      seq,
      entityType: record.entityType,
      entityId: record.entityId,
    });
    await db.adoptions.put({ key: record.key });
    return 'adopted';
  });
}

async function finish(
  account: SyncAccount,
  quarantine: QuarantineDatabase,
  reasons: Map<string, string>,
  outcome: AdoptionOutcome,
): Promise<void> {
  const marked = new Set((await account.db.adoptions.toArray()).map((mark) => mark.key));
  await quarantine.transaction('rw', quarantine.records, async () => {
    for (const [key, reason] of reasons) {
      const record = await quarantine.records.get(key);
      if (record && !record.stranded) await quarantine.records.put({ ...record, stranded: reason });
    }
    const adopted = (await quarantine.records.toCollection().primaryKeys()).filter((key) => marked.has(key));
    await quarantine.records.bulkDelete(adopted);
  });
  for (const reason of reasons.values()) {
    outcome.stranded[reason] = (outcome.stranded[reason] ?? 0) + 1;
    outcome.retryLater -= 1;
  }
}

async function run(
  account: SyncAccount,
  client: AdoptionClient,
  quarantine: QuarantineDatabase,
  options: AdoptionOptions,
  outcome: AdoptionOutcome,
): Promise<void> {
  const records = await quarantine.records.toArray();
  if (records.length === 0) return;
  const marked = new Set((await account.db.adoptions.toArray()).map((mark) => mark.key));
  const done = records.filter((record) => marked.has(record.key)).map((record) => record.key);
  if (done.length > 0) await quarantine.records.bulkDelete(done);

  const waiting = records.filter((record) => !record.stranded && !marked.has(record.key));
  outcome.retryLater = waiting.length;
  if (waiting.length === 0) return;
  const byKey = new Map(waiting.map((record) => [record.key, record]));
  const candidates = waiting.map(candidateOf);

  const consultation = await withTimeout(
    consult(account, client, candidates, options),
    options.timeoutMs ?? DEFAULT_CONSULT_MS,
  );
  if (consultation === TIMED_OUT || consultation.kind === 'retry-later') return;
  if (consultation.kind === 'session-changed') {
    outcome.sessionChanged = true;
    return;
  }
  const reasons = new Map<string, string>();
  if (consultation.kind === 'local-only') {
    for (const [key, verdict] of consultation.plan.localVerdicts) {
      if (verdict?.decision === 'keep') reasons.set(key, verdict.reason);
    }
    await finish(account, quarantine, reasons, outcome);
    return;
  }

  const { plan, classifications } = consultation;
  const decisions = plan.decide(classifications);
  const queuedSongCreates = new Set(
    (await account.db.outbox.toArray())
      .filter((entry) => entry.op === 'create' && entry.entityType === 'song')
      .map((entry) => entry.entityId),
  );
  const adoptedCreates = new Set(
    candidates
      .filter((c) => c.op === 'create' && decisions.get(c.key)?.decision === 'adopt')
      .map((c) => JSON.stringify([c.entityType, c.entityId])),
  );
  const createPending = (entityType: string, entityId: string) =>
    adoptedCreates.has(JSON.stringify([entityType, entityId])) ||
    (entityType === 'song' && queuedSongCreates.has(entityId));

  const toAdopt: QuarantineRecord[] = [];
  for (const candidate of candidates) {
    const decision = decisions.get(candidate.key);
    if (!decision || decision.decision === 'retry-later') continue;
    if (decision.decision === 'adopt') {
      toAdopt.push(byKey.get(candidate.key)!);
      continue;
    }
    // A change that only needs a create to reach the service first waits for it.
    const target =
      decision.reason === 'dependency-not-owned'
        ? candidate.requires
        : decision.reason === 'server-disagrees' && candidate.op !== 'create'
          ? { entityType: candidate.entityType, entityId: candidate.entityId }
          : undefined;
    if (target && createPending(target.entityType, target.entityId)) continue;
    reasons.set(candidate.key, decision.reason);
  }

  const songs = toAdopt
    .filter((record) => record.entityType === 'song')
    .sort(
      (a, b) =>
        (a.quarantinedAt < b.quarantinedAt ? -1 : a.quarantinedAt > b.quarantinedAt ? 1 : 0) ||
        (a.entry?.seq ?? 0) - (b.entry?.seq ?? 0),
    );
  const seqs = adoptionSeqs((await account.db.outbox.toCollection().primaryKeys()) as number[], songs.length);
  const owned = (type: string, id: string) => classifications.get(type)?.owned.includes(id) ?? false;
  for (const [i, record] of songs.entries()) {
    const required = candidateOf(record).requires;
    if (required && !owned(required.entityType, required.entityId)) continue;
    let result: AdoptOneResult;
    try {
      result = await adoptOne(account, record, seqs[i]!);
    } catch {
      continue;
    }
    if (result === 'target-has-pending-change') reasons.set(record.key, result);
    else if (result === 'adopted' || result === 'already-adopted') {
      outcome.adopted += 1;
      outcome.retryLater -= 1;
    }
  }
  await finish(account, quarantine, reasons, outcome);
}

export async function adoptQuarantinedChanges(
  account: SyncAccount,
  client: AdoptionClient,
  options: AdoptionOptions = {},
): Promise<AdoptionOutcome> {
  const outcome: AdoptionOutcome = { adopted: 0, stranded: {}, retryLater: 0, sessionChanged: false };
  let quarantine = options.quarantine;
  let opened = false;
  try {
    if (!quarantine) {
      if (!(await databaseExists(QUARANTINE_DATABASE, options.dexie))) return outcome;
      quarantine = new QuarantineDatabase(options.dexie);
      opened = true;
    }
    await run(account, client, quarantine, options, outcome);
  } catch {
    // Each write is its own transaction: what was done before the error stands, the rest waits.
  } finally {
    if (opened) quarantine?.close();
  }
  return outcome;
}

// --- legacy preferences and goals -------------------------------------------------------------------------

function optedOutOfSync(text: string): boolean {
  try {
    return normalizePreferences(JSON.parse(text)).sync.includePreferences === false;
  } catch {
    return false;
  }
}

export type LegacyPreferencesResult = 'absent' | 'kept' | 'adopted' | 'discarded';

export function adoptLegacyPreferences(
  accountId: string,
  clock: SessionClock | null,
): LegacyPreferencesResult {
  const ownKey = preferencesKey(accountId);
  const ownMetaKey = preferencesMetaKey(accountId);
  const legacy = readLocal(PREFERENCES_KEY);
  const legacyMeta = readLocal(PREFERENCES_META_KEY);
  if (legacy === null && legacyMeta === null) return 'absent';

  const discard = (): LegacyPreferencesResult => {
    // An opt-out of preference synchronisation carries over; the rest of another account's settings does not.
    if (legacy !== null && readLocal(ownKey) === null && optedOutOfSync(legacy)) {
      const document = defaultPreferences();
      document.sync.includePreferences = false;
      writeLocal(ownKey, JSON.stringify(document));
    }
    removeLocal(PREFERENCES_KEY);
    removeLocal(PREFERENCES_META_KEY);
    return 'discarded';
  };
  const withoutClock = () => (legacy !== null && optedOutOfSync(legacy) ? discard() : 'kept');

  if (legacy === null || readLocal(ownKey) !== null) return discard();
  if (clock === null) return withoutClock();
  let lastSyncedAt: unknown;
  try {
    lastSyncedAt =
      legacyMeta === null ? undefined : (JSON.parse(legacyMeta) as { lastSyncedAt?: unknown })?.lastSyncedAt;
  } catch {
    lastSyncedAt = undefined;
  }
  if (typeof lastSyncedAt !== 'string') return discard();
  let inside: boolean;
  try {
    inside = isWithinSession(lastSyncedAt, clock);
  } catch {
    return withoutClock();
  }
  if (!inside) return discard();
  writeLocal(ownMetaKey, legacyMeta!);
  writeLocal(ownKey, legacy);
  if (readLocal(ownKey) === null) {
    removeLocal(ownMetaKey);
    return 'kept';
  }
  removeLocal(PREFERENCES_KEY);
  removeLocal(PREFERENCES_META_KEY);
  return 'adopted';
}

/** undefined when the store could not be read, so that a failed read is never taken for an absent value. */
function readLocalStrictly(name: string): string | null | undefined {
  try {
    return globalThis.localStorage.getItem(name);
  } catch {
    return undefined;
  }
}

export function adoptLegacyGoalsStats(accountId: string): void {
  const own = goalsStatsKey(accountId);
  for (const name of [RHYME_RECENT_KEY, DAILY_REMINDER_SHOWN_AT_KEY, WEEKLY_REPORT_SHOWN_AT_KEY])
    removeLocal(name);
  try {
    globalThis.sessionStorage?.removeItem(EMAIL_VERIFY_BANNER_DISMISSED_KEY);
  } catch {
    // Dropped: session storage ends with the window anyway.
  }
  const legacy = readLocalStrictly(GOALS_STATS_KEY);
  if (legacy === null || legacy === undefined) return;
  const taker = readLocalStrictly(LEGACY_DEVICE_DATA_TAKER_KEY);
  if (taker === undefined) return;
  if (taker !== null && taker !== accountId) {
    removeLocal(GOALS_STATS_KEY);
    return;
  }
  const existing = readLocalStrictly(own);
  if (existing === undefined) return;
  if (existing === null) {
    writeLocal(own, legacy);
    if (readLocalStrictly(own) == null) return;
  }
  writeLocal(LEGACY_DEVICE_DATA_TAKER_KEY, accountId);
  removeLocal(GOALS_STATS_KEY);
}
