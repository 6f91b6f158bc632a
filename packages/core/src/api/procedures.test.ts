import { startTestService, type TestService } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { createServiceClient } from './client';
import { serviceErrorCode } from './errors';
import { parseProcedureResult, ServiceAnswerError, type ProcedureName } from './procedures';
import { setAuthToken } from './token';

const song = {
  id: 'song_1',
  title: 'T',
  lyrics: '',
  bpm: null,
  key: null,
  genre: null,
  metronomeSettings: null,
  createdAt: '2026-03-01T12:00:00.000Z',
  updatedAt: '2026-03-01T12:00:00.000Z',
  deletedAt: null,
};

describe('answers the page cannot read', () => {
  test.each([
    { procedure: 'song.list', value: [{ ...song }], field: '0.projectIds', kind: 'lacks' },
    {
      procedure: 'user.getProfile',
      value: { id: 'u1', preferences: null, preferencesUpdatedAt: null },
      field: 'emailVerified',
      kind: 'lacks',
    },
    {
      procedure: 'song.create',
      value: { ...song, updatedAt: 'yesterday' },
      field: 'updatedAt',
      kind: 'invalid',
    },
    {
      procedure: 'sync.sessionInfo',
      value: { userId: 'u1', signedInAt: '1', serverNow: 2 },
      field: 'signedInAt',
      kind: 'invalid',
    },
    { procedure: 'auth.login', value: null, field: '(the answer)', kind: 'invalid' },
  ] as const)('$procedure without a good $field', ({ procedure, value, field, kind }) => {
    const error = (() => {
      try {
        parseProcedureResult(procedure, value);
      } catch (caught) {
        return caught;
      }
      throw new Error('expected a refusal');
    })();
    expect(error).toBeInstanceOf(ServiceAnswerError);
    expect(error).toMatchObject({ procedure, field });
    expect((error as Error).message).toContain(procedure);
    expect((error as Error).message).toContain(
      kind === 'lacks' ? `lacks the field ${field}` : `invalid field ${field}`,
    );
  });

  test('fields beyond those read pass through', () => {
    expect(parseProcedureResult('song.create', { ...song, extra: 1 })).toEqual({ ...song, extra: 1 });
  });
});

// Each procedure of the service, called as the page calls it, must parse with the page's schema. A procedure the
// stand-in does not answer yet, or one that needs an account it cannot yet issue, is skipped with that reason.
describe('contract with the stand-in service', () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService();
  });
  afterAll(() => service?.stop());

  type Client = ReturnType<typeof createServiceClient>;
  const rows: { procedure: ProcedureName; signedIn: boolean; call: (client: Client) => Promise<unknown> }[] =
    [
      { procedure: 'auth.oauthProviders', signedIn: false, call: (c) => c.auth.oauthProviders.query() },
      {
        procedure: 'auth.initDesktopOAuth',
        signedIn: false,
        call: (c) => c.auth.initDesktopOAuth.mutate({ provider: 'google' }),
      },
      { procedure: 'user.getProfile', signedIn: true, call: (c) => c.user.getProfile.query() },
      { procedure: 'song.list', signedIn: true, call: (c) => c.song.list.query() },
      {
        procedure: 'song.listChangedSince',
        signedIn: true,
        call: (c) => c.song.listChangedSince.query({ cursor: null }),
      },
      { procedure: 'project.list', signedIn: true, call: (c) => c.project.list.query() },
      { procedure: 'trash.list', signedIn: true, call: (c) => c.trash.list.query() },
      { procedure: 'trash.purgeExpired', signedIn: true, call: (c) => c.trash.purgeExpired.mutate() },
      { procedure: 'sync.sessionInfo', signedIn: true, call: (c) => c.sync.sessionInfo.query() },
      {
        procedure: 'sync.classifyIds',
        signedIn: true,
        call: (c) => c.sync.classifyIds.mutate({ entityType: 'song', ids: ['song_1'] }),
      },
    ];

  test.for(rows)('$procedure', async ({ procedure, signedIn, call }, context) => {
    // Accounts of the stand-in are not issued through a public procedure yet.
    if (signedIn) context.skip('the stand-in service cannot issue a test session yet');
    setAuthToken(null);
    let answer: unknown;
    try {
      answer = await call(createServiceClient(service.url));
    } catch (error) {
      if (serviceErrorCode(error) === 'NOT_IMPLEMENTED')
        context.skip(`the stand-in does not answer ${procedure} yet`);
      throw error;
    }
    expect(() => parseProcedureResult(procedure, answer)).not.toThrow();
  });
});
