import { describe, expect, test } from 'vitest';

import {
  adoptionSeqs,
  chunkIds,
  classifyInChunks,
  isWithinSession,
  parseStrictIsoTime,
  planAdoption,
  type AdoptionCandidate,
  type Classification,
  type SessionClock,
} from './account-scope';

const T = Date.parse('2026-12-01T10:00:00.000Z');
const MIN = 60_000;
const iso = (ms: number) => new Date(ms).toISOString();
const clock = (over: Partial<SessionClock> = {}): SessionClock => ({
  signedInAt: T,
  serverNow: T + 60 * MIN,
  deviceNow: T + 60 * MIN,
  ...over,
});

function candidate(over: Partial<AdoptionCandidate> & { key: string }): AdoptionCandidate {
  return { entityType: 'song', entityId: over.key, op: 'update', createdAt: iso(T + 10 * MIN), ...over };
}

const classified = (entries: Record<string, Partial<Classification>>) =>
  new Map(Object.entries(entries).map(([type, c]) => [type, { owned: [], foreign: [], unknown: [], ...c }]));

describe('placing a queued time in the sign-in', () => {
  test.each([
    ['4 minutes after the sign-in counts as before it', iso(T + 4 * MIN), clock(), false],
    ['6 minutes after the sign-in', iso(T + 6 * MIN), clock(), true],
    // The device runs 10 minutes fast: 12 device minutes after the sign-in are 2 on the service.
    ['device 10 minutes fast', iso(T + 12 * MIN), clock({ deviceNow: T + 70 * MIN }), false],
    ['4 minutes past the service clock', iso(T + 64 * MIN), clock(), true],
    ['6 minutes past the service clock', iso(T + 66 * MIN), clock(), false],
    ['no sign-in time', iso(T + 10 * MIN), clock({ signedInAt: null }), false],
    ['not a strict time', '2024-01-01 10:00', clock(), false],
  ])('%s', (_name, time, c, expected) => {
    expect(isWithinSession(time, c)).toBe(expected);
  });

  test('bad margins and clocks are range errors with their texts', () => {
    expect(() => isWithinSession(iso(T), clock(), -1)).toThrow(
      new RangeError('account-scope: marginMs must be a finite number >= 0, got -1'),
    );
    expect(() => isWithinSession(iso(T), clock({ serverNow: Number.NaN }))).toThrow(
      new RangeError('account-scope: the session clock must hold finite times'),
    );
    expect(() => planAdoption([], clock({ signedInAt: Number.POSITIVE_INFINITY }))).toThrow(RangeError);
  });

  test.each([
    ['2026-12-01T10:00:00Z', true],
    ['2026-12-01T10:00:00.123456789+02:00', true],
    ['2026-12-01T10:00:00', false],
    ['2026-02-30T10:00:00Z', false],
    ['2026-12-01T24:00:00Z', false],
    ['2026-12-01 10:00:00Z', false],
  ])('strict ISO time %s', (text, valid) => {
    expect(parseStrictIsoTime(text) !== null).toBe(valid);
  });
});

describe('planAdoption', () => {
  test('local verdicts and the ids the service is asked about', () => {
    const plan = planAdoption(
      [
        candidate({ key: 'noop', op: null }),
        candidate({ key: 'long', entityId: 'x'.repeat(129) }),
        candidate({ key: 'time', createdAt: '2024-01-01 10:00' }),
        candidate({ key: 'early', createdAt: iso(T + MIN) }),
        candidate({ key: 'ask', requires: { entityType: 'project', entityId: 'p1' } }),
        candidate({ key: 'ask2', entityId: 'ask' }),
      ],
      clock(),
    );
    expect(Object.fromEntries(plan.localVerdicts)).toEqual({
      noop: { decision: 'keep', reason: 'no-op' },
      long: { decision: 'keep', reason: 'invalid-id' },
      time: { decision: 'keep', reason: 'unknown-queue-time' },
      early: { decision: 'keep', reason: 'queued-before-session' },
      ask: null,
      ask2: null,
    });
    expect(Object.fromEntries(plan.idsByType)).toEqual({ song: ['ask'], project: ['p1'] });
  });

  test('no sign-in time keeps every usable change', () => {
    const plan = planAdoption([candidate({ key: 'a' })], clock({ signedInAt: null }));
    expect(plan.localVerdicts.get('a')).toEqual({ decision: 'keep', reason: 'no-sign-in-time' });
  });

  test('duplicate keys are a type error', () => {
    expect(() => planAdoption([candidate({ key: 'a' }), candidate({ key: 'a' })], clock())).toThrow(
      new TypeError('account-scope: duplicate candidate key a'),
    );
  });

  test.each([
    ['create', 'unknown', 'adopt'],
    ['create', 'owned', 'server-disagrees'],
    ['create', 'foreign', 'server-disagrees'],
    ['update', 'owned', 'adopt'],
    ['update', 'unknown', 'server-disagrees'],
    ['delete', 'owned', 'adopt'],
    ['delete', 'foreign', 'server-disagrees'],
    ['update', null, 'retry-later'],
  ] as const)('%s of a song the service calls %s: %s', (op, status, expected) => {
    const plan = planAdoption([candidate({ key: 's', op })], clock());
    const decision = plan.decide(classified({ song: status ? { [status]: ['s'] } : {} })).get('s')!;
    expect(decision.decision === 'keep' ? decision.reason : decision.decision).toBe(expected);
  });

  test.each([
    ['owned', 'adopt'],
    ['foreign', 'dependency-not-owned'],
    ['unknown', 'dependency-not-owned'],
    [null, 'retry-later'],
  ] as const)('a create filed into a project the service calls %s: %s', (status, expected) => {
    const plan = planAdoption(
      [candidate({ key: 's', op: 'create', requires: { entityType: 'project', entityId: 'alpha' } })],
      clock(),
    );
    const decision = plan
      .decide(classified({ song: { unknown: ['s'] }, project: status ? { [status]: ['alpha'] } : {} }))
      .get('s')!;
    expect(decision.decision === 'keep' ? decision.reason : decision.decision).toBe(expected);
  });

  test('an id the service answers twice differently is unanswered', () => {
    const plan = planAdoption([candidate({ key: 's' })], clock());
    expect(plan.decide(classified({ song: { owned: ['s'], foreign: ['s'] } })).get('s')).toEqual({
      decision: 'retry-later',
    });
  });

  test('a dependency cycle is not owned', () => {
    const plan = planAdoption(
      [
        candidate({
          key: 'a',
          op: 'create',
          entityType: 'project',
          requires: { entityType: 'project', entityId: 'b' },
        }),
        candidate({
          key: 'b',
          op: 'create',
          entityType: 'project',
          requires: { entityType: 'project', entityId: 'a' },
        }),
      ],
      clock(),
    );
    const decisions = plan.decide(classified({ project: { unknown: ['a', 'b'] } }));
    expect(decisions.get('a')).toEqual({ decision: 'keep', reason: 'dependency-not-owned' });
  });
});

describe('chunks and sequence numbers', () => {
  test('1600 ids are classified in 4 calls of at most 500, answers kept to what was asked', async () => {
    const ids = Array.from({ length: 1600 }, (_, i) => `s${i}`);
    const calls: number[] = [];
    const result = await classifyInChunks('song', [...ids, 's0'], async (_type, chunk) => {
      calls.push(chunk.length);
      return { owned: [...chunk, 'stranger'], foreign: [], unknown: [] };
    });
    expect(calls).toEqual([500, 500, 500, 100]);
    expect(result.owned).toHaveLength(1600);
    expect(() => chunkIds([1], 0)).toThrow(
      new RangeError('chunkIds: size must be a positive integer, got 0'),
    );
  });

  test.each([
    [[], 3, [-3, -2, -1]],
    [[4, -5, 2], 3, [-8, -7, -6]],
    [[1, 2], 3, [-3, -2, -1]],
    [[-2.5], 1, [-4]],
    [[], 0, []],
  ])('adoptionSeqs(%j, %i)', (existing, count, expected) => {
    expect(adoptionSeqs(existing, count)).toEqual(expected);
  });

  test('a bad count is a range error', () => {
    expect(() => adoptionSeqs([], -1)).toThrow(
      new RangeError('adoptionSeqs: count must be a non-negative integer, got -1'),
    );
  });
});
