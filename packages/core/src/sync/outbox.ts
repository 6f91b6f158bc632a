// Merging a new change into the outbox, so at most one unsent entry per record waits behind the entries being
// pushed, which are never touched.

import { generateClientId } from '../storage/clientId';
import type { OutboxEntry, OutboxOp, Song } from '../storage/syncDatabase';

export interface OutboxChange {
  entityType: string;
  entityId: string;
  op: OutboxOp;
  payload: Song | null;
  baseUpdatedAt: string | null;
  baseLyrics?: string;
}

/** The base's lyrics go with its time: both from the entry whose base is kept. */
const baseOf = (entry: { baseUpdatedAt: string | null; baseLyrics?: string }) =>
  entry.baseUpdatedAt !== null && entry.baseLyrics !== undefined ? { baseLyrics: entry.baseLyrics } : {};

export function coalesceOutbox(
  entries: readonly OutboxEntry[],
  change: OutboxChange,
  seq: number,
  now: () => number,
  frozenSeqs: ReadonlySet<number> = new Set(),
  newChangeId: () => string = () => generateClientId('change'),
): OutboxEntry[] {
  const isEntity = (e: OutboxEntry) => e.entityType === change.entityType && e.entityId === change.entityId;
  // An entry a push has taken stays as it was sent, also after that push ended without an answer.
  const frozen = (e: OutboxEntry) => frozenSeqs.has(e.seq) || e.sent === true;
  const kept = entries.filter((e) => !isEntity(e) || frozen(e));
  const unsent = entries.find((e) => isEntity(e) && !frozen(e));
  const inFlight = entries.find((e) => isEntity(e) && frozen(e));

  if (change.op === 'delete' && unsent?.op === 'create') {
    return kept;
  }
  if (change.op === 'update' && unsent && (unsent.op === 'create' || unsent.op === 'update')) {
    const payload =
      unsent.op === 'create' ? ({ ...unsent.payload, ...change.payload } as Song) : change.payload;
    // New content is a new change: the service may have applied the old one already, under its id.
    const { baseLyrics: _, ...rest } = unsent;
    const merged: OutboxEntry = {
      ...rest,
      payload,
      baseUpdatedAt: unsent.baseUpdatedAt ?? change.baseUpdatedAt,
      ...baseOf(unsent.baseUpdatedAt !== null ? unsent : change),
      changeId: newChangeId(),
    };
    return [...kept, merged];
  }

  let baseUpdatedAt = change.baseUpdatedAt;
  let base = baseOf(change);
  if (inFlight) {
    baseUpdatedAt = inFlight.op === 'create' ? null : (inFlight.baseUpdatedAt ?? change.baseUpdatedAt);
    base = inFlight.op === 'create' ? {} : baseOf(inFlight.baseUpdatedAt !== null ? inFlight : change);
  }
  return [
    ...kept,
    {
      seq,
      entityType: change.entityType,
      entityId: change.entityId,
      op: change.op,
      payload: change.op === 'delete' ? null : change.payload,
      baseUpdatedAt,
      ...(change.op === 'delete' ? {} : base),
      attempts: 0,
      createdAt: new Date(now()).toISOString(),
      changeId: newChangeId(),
    },
  ];
}
