// Maps the song engine's pushes and pulls onto the service's song procedures, one entry after another.

import { parseProcedureResult } from '../api/procedures';
import { purgeRecordingsForSongs } from '../audio/recordings';
import type { OutboxEntry } from '../storage/syncDatabase';
import type { PullResult, PushResult, SyncTransport } from './engine';
import { toServiceSong, toSong, type ServiceSongData, type ServiceSongRecord } from './songMapping';

export interface SongUpdateAnswer extends ServiceSongRecord {
  conflict?: boolean;
  conflictOutcome?: string | null;
}

/** The song procedures as the transport calls them; the page's service client provides them. */
export interface SongProcedures {
  create(
    input: ServiceSongData & { id: string; projectId?: string; changeId?: string },
  ): Promise<ServiceSongRecord>;
  update(input: {
    id: string;
    changeId?: string;
    data: ServiceSongData;
    baseUpdatedAt?: string;
    editedAt?: string;
    versionPreferences: Record<string, unknown> | null;
  }): Promise<SongUpdateAnswer>;
  delete(input: { id: string; changeId?: string }): Promise<{ trashed: boolean }>;
  listChangedSince(input: { cursor: string | null }): Promise<{
    changed: ServiceSongRecord[];
    tombstoned: string[];
    nextCursor: string;
  }>;
}

export interface SongTransportDeps {
  procedures: SongProcedures;
  /** The service's error code of a failed call, or null when the service gave none. */
  errorCode(error: unknown): string | null;
  /** Drops cached answers of a procedure (for one input when given). */
  invalidate(procedure: string, input?: unknown): void;
  /** The `versions` section of the current preferences, read at each push. */
  versionPreferences(): Record<string, unknown> | null;
  purgeRecordings?: (songIds: string[]) => Promise<void>;
}

export const ACCOUNT_SYNC_CLOSED = 'account sync closed';

/**
 * Codes that refuse the change itself. Everything else, a session the service does not take at that moment and a
 * client it finds too old included, passes: the push ends and the whole outbox stays queued, so a song that exists
 * only here is never dropped because of it.
 */
const REFUSALS = new Set(['BAD_REQUEST', 'FORBIDDEN', 'CONFLICT', 'UNPROCESSABLE_CONTENT', 'NOT_FOUND']);

export const TOO_LARGE_REASON = 'too large for the service';
export const SERVICE_FAULT_REASON = 'the service failed while storing it';

/** The HTTP status of an answer the service sent, also when its body was not the API's. */
function answerStatus(error: unknown): number | null {
  const status = (error as { meta?: { response?: { status?: unknown } } } | null)?.meta?.response?.status;
  return typeof status === 'number' ? status : null;
}

/**
 * Failures that sending the same entry again at once would meet again: the entry is set aside with this reason
 * and the rest of the outbox goes on.
 */
function reasonToSetAside(code: string | null, error: unknown): string | null {
  if (code === 'PAYLOAD_TOO_LARGE' || answerStatus(error) === 413) return TOO_LARGE_REASON;
  if (code === 'INTERNAL_SERVER_ERROR') return SERVICE_FAULT_REASON;
  return null;
}

/** Entries sent together in one batched request: at most this many, */
const GROUP_ENTRIES = 50;
/** and about this much song text, so that no group nears the service's body limit; a bigger entry goes alone. */
const GROUP_BYTES = 1024 * 1024;

/**
 * The entries in queue order, cut into groups of distinct songs (a song's later entry waits for its earlier one's
 * answer).
 */
function sendingGroups(entries: readonly OutboxEntry[]): OutboxEntry[][] {
  const groups: OutboxEntry[][] = [];
  let group: OutboxEntry[] = [];
  let ids = new Set<string>();
  let bytes = 0;
  for (const entry of entries) {
    const size = entry.payload ? entry.payload.title.length + entry.payload.lyrics.length : 0;
    if (
      group.length > 0 &&
      (group.length >= GROUP_ENTRIES || ids.has(entry.entityId) || bytes + size > GROUP_BYTES)
    ) {
      groups.push(group);
      group = [];
      ids = new Set();
      bytes = 0;
    }
    group.push(entry);
    ids.add(entry.entityId);
    bytes += size;
  }
  if (group.length > 0) groups.push(group);
  return groups;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface SongTransport extends SyncTransport {
  close(): void;
}

export function createSongTransport(deps: SongTransportDeps): SongTransport {
  let closed = false;
  const purge = (ids: string[]) => void (deps.purgeRecordings ?? purgeRecordingsForSongs)(ids);
  const ensureOpen = () => {
    if (closed) throw new Error(ACCOUNT_SYNC_CLOSED);
  };
  // Every cached answer that holds the song's content: a project's workspace and export read it from the
  // project's own answer, which no id of the song names.
  const invalidateSong = (songId: string) => {
    deps.invalidate('song.list');
    deps.invalidate('song.listVersions', { songId });
    deps.invalidate('project.getById');
  };

  async function pushUpdate(
    entry: OutboxEntry,
    data: ServiceSongData,
    baseUpdatedAt: string | null,
    editedAt: string,
    result: PushResult,
    changeId: { changeId?: string },
  ): Promise<void> {
    const based = baseUpdatedAt !== null ? { baseUpdatedAt, editedAt } : {};
    const answer = parseProcedureResult(
      'song.update',
      await deps.procedures.update({
        id: entry.entityId,
        ...changeId,
        data,
        ...based,
        versionPreferences: deps.versionPreferences(),
      }),
    );
    if (answer.conflict) {
      result.conflicts.push({
        seq: entry.seq,
        serverRecord: toSong(answer),
        pushApplied: answer.conflictOutcome === 'apply-incoming',
      });
    } else {
      result.applied.push({ seq: entry.seq, entityId: entry.entityId, record: toSong(answer) });
    }
  }

  async function pushOne(entry: OutboxEntry, result: PushResult): Promise<void> {
    const payload = entry.payload;
    // Sent again after a lost answer, the same id makes the service answer as the first time.
    const changeId = entry.changeId !== undefined ? { changeId: entry.changeId } : {};
    if (entry.op === 'create' && payload) {
      const projectId = payload._initialProjectId;
      const answer = await deps.procedures.create({
        id: entry.entityId,
        ...toServiceSong(payload),
        ...(projectId ? { projectId } : {}),
        ...changeId,
      });
      const record = toSong(parseProcedureResult('song.create', answer));
      const sent = toServiceSong(payload);
      if (JSON.stringify(toServiceSong(record)) !== JSON.stringify(sent)) {
        // The service had the song already, from a send whose answer was lost, and kept that copy; what was added
        // here since goes on as an edit of it.
        await pushUpdate(entry, sent, record.updatedAt, payload.updatedAt, result, {
          changeId: `${entry.changeId ?? entry.entityId}.edit`,
        });
        invalidateSong(entry.entityId);
        return;
      }
      result.applied.push({ seq: entry.seq, entityId: entry.entityId, record });
      deps.invalidate('song.list');
      deps.invalidate('song.listVersions', { songId: entry.entityId });
      if (projectId) {
        deps.invalidate('project.list');
        deps.invalidate('project.getById', { id: projectId });
      }
      return;
    }
    if (entry.op === 'update' && payload) {
      await pushUpdate(
        entry,
        toServiceSong(payload),
        entry.baseUpdatedAt,
        payload.updatedAt,
        result,
        changeId,
      );
      invalidateSong(entry.entityId);
      return;
    }
    try {
      const { trashed } = parseProcedureResult(
        'song.delete',
        await deps.procedures.delete({ id: entry.entityId, ...changeId }),
      );
      if (!trashed) purge([entry.entityId]);
      result.applied.push({ seq: entry.seq, entityId: entry.entityId, record: null });
      for (const procedure of ['song.list', 'project.list', 'project.getById', 'trash.list'])
        deps.invalidate(procedure);
    } catch (error) {
      if (deps.errorCode(error) !== 'NOT_FOUND') throw error;
      // The service no longer has it: the delete is done.
      purge([entry.entityId]);
      result.applied.push({ seq: entry.seq, entityId: entry.entityId, record: null });
      deps.invalidate('song.list');
      deps.invalidate('trash.list');
    }
  }

  return {
    close: () => void (closed = true),
    async push(entries) {
      const held: NonNullable<PushResult['held']> = [];
      const result: PushResult = { applied: [], conflicts: [], rejected: [], held };
      // The service's time of each song as this push left it: a later change of the song in the same push was
      // queued behind the earlier one and goes out based on it, as it would after settling.
      const answered = new Map<string, string>();
      for (const queued of sendingGroups(entries)) {
        const group = queued.map((entry) => {
          const base = answered.get(entry.entityId);
          return base !== undefined && entry.op === 'update' ? { ...entry, baseUpdatedAt: base } : entry;
        });
        // One group travels as one batched request; its verdicts are taken in queue order.
        const outcomes = await Promise.allSettled(
          group.map(async (entry) => {
            ensureOpen();
            const one: PushResult = { applied: [], conflicts: [], rejected: [] };
            await pushOne(entry, one);
            return one;
          }),
        );
        let interruptedBy: unknown = undefined;
        outcomes.forEach((outcome, i) => {
          const entry = group[i]!;
          answered.delete(entry.entityId);
          if (outcome.status === 'fulfilled') {
            result.applied.push(...outcome.value.applied);
            result.conflicts.push(...outcome.value.conflicts);
            const applied = outcome.value.applied[0]?.record;
            const conflict = outcome.value.conflicts[0];
            if (applied) answered.set(entry.entityId, applied.updatedAt);
            else if (conflict?.pushApplied) answered.set(entry.entityId, conflict.serverRecord.updatedAt);
            return;
          }
          const error: unknown = outcome.reason;
          const code = deps.errorCode(error);
          const reason = reasonToSetAside(code, error);
          if (reason !== null) {
            held.push({ seq: entry.seq, entityId: entry.entityId, reason });
          } else if (code !== null && REFUSALS.has(code)) {
            result.rejected.push({
              seq: entry.seq,
              entityId: entry.entityId,
              code,
              message: messageOf(error),
            });
          } else {
            interruptedBy ??= error;
          }
        });
        // What the service already took counts; the rest waits for the next push.
        if (interruptedBy !== undefined) {
          result.interruptedBy = interruptedBy;
          return result;
        }
      }
      return result;
    },
    async pull(cursor): Promise<PullResult> {
      ensureOpen();
      // Checked whole before anything is applied: an answer the page cannot read writes nothing.
      const answer = parseProcedureResult(
        'song.listChangedSince',
        await deps.procedures.listChangedSince({ cursor }),
      );
      ensureOpen();
      // Changes made elsewhere reach the cached answers that hold those songs, as this device's own saves do;
      // the lists once, not once per song.
      if (answer.changed.length > 0) {
        deps.invalidate('song.list');
        deps.invalidate('project.getById');
        for (const record of answer.changed) deps.invalidate('song.listVersions', { songId: record.id });
      }
      return {
        changed: answer.changed.map(toSong),
        tombstoned: answer.tombstoned,
        nextCursor: answer.nextCursor,
      };
    },
  };
}
