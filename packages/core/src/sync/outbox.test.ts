import { describe, expect, test } from 'vitest';

import type { OutboxEntry, Song } from '../storage/syncDatabase';
import { coalesceOutbox, type OutboxChange } from './outbox';

const now = () => Date.parse('2026-12-01T12:00:00.000Z');
const NOW_ISO = '2026-12-01T12:00:00.000Z';

function payload(id: string, over: Partial<Song> = {}): Song {
  return { id, title: 't', lyrics: '', createdAt: 'c', updatedAt: 'u', deletedAt: null, ...over };
}

function entry(
  seq: number,
  op: OutboxEntry['op'],
  entityId = 'a',
  over: Partial<OutboxEntry> = {},
): OutboxEntry {
  return {
    seq,
    entityType: 'song',
    entityId,
    op,
    payload: op === 'delete' ? null : payload(entityId),
    baseUpdatedAt: null,
    attempts: 0,
    createdAt: `queued-${seq}`,
    ...over,
  };
}

function change(op: OutboxChange['op'], over: Partial<OutboxChange> = {}): OutboxChange {
  return {
    entityType: 'song',
    entityId: 'a',
    op,
    payload: op === 'delete' ? null : payload('a', { lyrics: 'new' }),
    baseUpdatedAt: 'B-in',
    ...over,
  };
}

describe('coalesceOutbox', () => {
  const other = entry(1, 'update', 'other');
  test.each<{
    name: string;
    entries: OutboxEntry[];
    change: OutboxChange;
    frozen?: number[];
    expected: OutboxEntry[];
  }>([
    {
      name: 'an update with no entry appends one with the change base',
      entries: [other],
      change: change('update'),
      expected: [
        other,
        entry(9, 'update', 'a', {
          payload: payload('a', { lyrics: 'new' }),
          baseUpdatedAt: 'B-in',
          createdAt: NOW_ISO,
        }),
      ],
    },
    {
      name: 'two updates leave one: first seq, createdAt and base; second payload',
      entries: [entry(2, 'update', 'a', { baseUpdatedAt: 'B-first' }), other],
      change: change('update'),
      expected: [
        other,
        entry(2, 'update', 'a', { baseUpdatedAt: 'B-first', payload: payload('a', { lyrics: 'new' }) }),
      ],
    },
    {
      name: 'an unsent update with no base takes the change base',
      entries: [entry(2, 'update')],
      change: change('update'),
      expected: [
        entry(2, 'update', 'a', { baseUpdatedAt: 'B-in', payload: payload('a', { lyrics: 'new' }) }),
      ],
    },
    {
      name: 'an update overlays an unsent create field by field',
      entries: [entry(2, 'create', 'a', { payload: payload('a', { genre: 'folk', lyrics: 'old' }) })],
      change: change('update'),
      expected: [
        entry(2, 'create', 'a', {
          payload: payload('a', { genre: 'folk', lyrics: 'new' }),
          baseUpdatedAt: 'B-in',
        }),
      ],
    },
    {
      name: 'a delete of an unsent create removes both',
      entries: [other, entry(2, 'create')],
      change: change('delete'),
      expected: [other],
    },
    {
      name: 'a delete while the create is in flight appends a delete with base null',
      entries: [entry(2, 'create')],
      change: change('delete'),
      frozen: [2],
      expected: [entry(2, 'create'), entry(9, 'delete', 'a', { baseUpdatedAt: null, createdAt: NOW_ISO })],
    },
    {
      name: 'an update while an update is in flight takes the in-flight base',
      entries: [entry(2, 'update', 'a', { baseUpdatedAt: 'B-flight' })],
      change: change('update'),
      frozen: [2],
      expected: [
        entry(2, 'update', 'a', { baseUpdatedAt: 'B-flight' }),
        entry(9, 'update', 'a', {
          payload: payload('a', { lyrics: 'new' }),
          baseUpdatedAt: 'B-flight',
          createdAt: NOW_ISO,
        }),
      ],
    },
    {
      name: 'two updates leave one with the first base and its lyrics',
      entries: [entry(2, 'update', 'a', { baseUpdatedAt: 'B-first', baseLyrics: 'first' })],
      change: change('update', { baseLyrics: 'in' }),
      expected: [
        entry(2, 'update', 'a', {
          baseUpdatedAt: 'B-first',
          baseLyrics: 'first',
          payload: payload('a', { lyrics: 'new' }),
        }),
      ],
    },
    {
      name: 'an update behind one in flight takes the lyrics of the in-flight base',
      entries: [entry(2, 'update', 'a', { baseUpdatedAt: 'B-flight', baseLyrics: 'flight' })],
      change: change('update', { baseLyrics: 'in' }),
      frozen: [2],
      expected: [
        entry(2, 'update', 'a', { baseUpdatedAt: 'B-flight', baseLyrics: 'flight' }),
        entry(9, 'update', 'a', {
          payload: payload('a', { lyrics: 'new' }),
          baseUpdatedAt: 'B-flight',
          baseLyrics: 'flight',
          createdAt: NOW_ISO,
        }),
      ],
    },
    {
      name: 'an in-flight update without a base gives the change base',
      entries: [entry(2, 'update')],
      change: change('delete'),
      frozen: [2],
      expected: [entry(2, 'update'), entry(9, 'delete', 'a', { baseUpdatedAt: 'B-in', createdAt: NOW_ISO })],
    },
    {
      name: 'an update after an unsent delete replaces it under the new seq',
      entries: [entry(2, 'delete'), other],
      change: change('update'),
      expected: [
        other,
        entry(9, 'update', 'a', {
          payload: payload('a', { lyrics: 'new' }),
          baseUpdatedAt: 'B-in',
          createdAt: NOW_ISO,
        }),
      ],
    },
    {
      name: 'with an empty frozen set a pushed entry still in the list counts as unsent',
      entries: [entry(2, 'update', 'a', { baseUpdatedAt: 'B-pushed' })],
      change: change('update', { baseUpdatedAt: 'B-local' }),
      expected: [
        entry(2, 'update', 'a', { baseUpdatedAt: 'B-pushed', payload: payload('a', { lyrics: 'new' }) }),
      ],
    },
  ])('$name', ({ entries, change: incoming, frozen, expected }) => {
    const before = structuredClone(entries);
    const result = coalesceOutbox(entries, incoming, 9, now, new Set(frozen), () => 'fresh');
    expect(result.map(({ changeId: _id, ...rest }) => rest)).toEqual(expected);
    // An entry left as it was keeps its change id; one with new content is a new change.
    for (const e of result) {
      const kept = entries.some((input) => JSON.stringify(input) === JSON.stringify(e));
      expect(e.changeId).toBe(kept ? undefined : 'fresh');
    }
    expect(entries).toEqual(before);
  });
});
