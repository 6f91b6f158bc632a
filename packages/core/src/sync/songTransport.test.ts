// How the song transport sorts what the service answers for each entry; the service's rarer failures are made here.
import { TRPCClientError } from '@trpc/client';
import { describe, expect, test } from 'vitest';

import { serviceErrorCode } from '../api/errors';
import type { OutboxEntry, Song } from '../storage/syncDatabase';
import {
  createSongTransport,
  SERVICE_FAULT_REASON,
  TOO_LARGE_REASON,
  type SongProcedures,
} from './songTransport';

const at = '2026-12-01T00:00:00.000Z';
const song = (id: string): Song => ({
  id,
  title: id,
  lyrics: '',
  createdAt: at,
  updatedAt: at,
  deletedAt: null,
});
const create = (seq: number, id: string): OutboxEntry => ({
  seq,
  entityType: 'song',
  entityId: id,
  op: 'create',
  payload: song(id),
  baseUpdatedAt: null,
  attempts: 0,
  createdAt: at,
});

const serviceError = (code: string) =>
  TRPCClientError.from({ error: { code: -32600, message: `refused: ${code}`, data: { code } } });
/** What the client makes of an answer that is not the API's, such as the body limit's 413. */
const statusError = (status: number) =>
  Object.assign(new TRPCClientError('Unable to transform response from server'), {
    meta: { response: { status } },
  });

function transportFailing(failures: Record<string, unknown>, gate: Promise<void> = Promise.resolve()) {
  const sent: string[] = [];
  const procedures: SongProcedures = {
    create: async (input) => {
      sent.push(input.id);
      if (input.id === 'a') await gate;
      if (input.id in failures) throw failures[input.id];
      return { ...song(input.id), changeId: null } as never;
    },
    update: async (input) => {
      sent.push(`update ${input.id}`);
      return { ...song(input.id), changeId: null, conflict: false, conflictOutcome: null } as never;
    },
    delete: () => Promise.reject(new Error('not used')),
    listChangedSince: () => Promise.reject(new Error('not used')),
  };
  const transport = createSongTransport({
    procedures,
    errorCode: serviceErrorCode,
    invalidate: () => {},
    versionPreferences: () => null,
    purgeRecordings: async () => {},
  });
  return { transport, sent };
}

describe('one failing entry among others', () => {
  test.each([
    ['the body limit (413)', statusError(413), { held: TOO_LARGE_REASON }],
    ['PAYLOAD_TOO_LARGE', serviceError('PAYLOAD_TOO_LARGE'), { held: TOO_LARGE_REASON }],
    ['INTERNAL_SERVER_ERROR', serviceError('INTERNAL_SERVER_ERROR'), { held: SERVICE_FAULT_REASON }],
    ['BAD_REQUEST', serviceError('BAD_REQUEST'), { rejected: 'BAD_REQUEST' }],
  ])('%s: the entry is sorted out and the others are sent', async (_name, failure, outcome) => {
    const { transport, sent } = transportFailing({ b: failure });
    const result = await transport.push([create(1, 'a'), create(2, 'b'), create(3, 'c')]);
    expect(sent).toEqual(['a', 'b', 'c']);
    expect(result.applied.map((v) => v.entityId)).toEqual(['a', 'c']);
    expect(result.held).toEqual('held' in outcome ? [{ seq: 2, entityId: 'b', reason: outcome.held }] : []);
    expect(result.rejected.map((v) => v.code)).toEqual('rejected' in outcome ? [outcome.rejected] : []);
    expect(result.interruptedBy).toBeUndefined();
  });

  test.each([
    ['no answer', new TypeError('Failed to fetch')],
    ['UNAUTHORIZED', serviceError('UNAUTHORIZED')],
    ['an overloaded service (503)', statusError(503)],
  ])('%s: the push ends after its group, and what the service took before counts', async (_name, failure) => {
    const { transport, sent } = transportFailing({ b: failure });
    const entries = [
      create(1, 'a'),
      create(2, 'b'),
      ...Array.from({ length: 60 }, (_, i) => create(3 + i, `n${i}`)),
    ];
    const result = await transport.push(entries);
    // The first group is 50 entries; the rest were not sent.
    expect(sent).toHaveLength(50);
    expect(result.applied).toHaveLength(49);
    expect(result.interruptedBy).toBe(failure);
  });

  test("a song's second entry is sent only once its first one is answered", async () => {
    let answer!: () => void;
    const { transport, sent } = transportFailing({}, new Promise<void>((resolve) => (answer = resolve)));
    const again = { ...create(3, 'a'), op: 'update' as const };
    const push = transport.push([create(1, 'a'), create(2, 'b'), again]);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(sent).toEqual(['a', 'b']);
    answer();
    const result = await push;
    expect(sent).toEqual(['a', 'b', 'update a']);
    expect(result.applied.map((v) => v.seq)).toEqual([1, 2, 3]);
  });
});
