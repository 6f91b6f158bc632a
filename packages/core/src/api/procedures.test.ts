import { startFakeAiEndpoint, type FakeAiEndpoint } from '@versari/service/ai/fakeEndpoint.ts';
import { startTestService, type TestService, type TestUser } from '@versari/service/testing.ts';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { createServiceClient } from './client';
import { parseProcedureResult, ServiceAnswerError, type ProcedureName } from './procedures';
import { DEFAULT_PREFERENCES } from '../prefs/schema';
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
      procedure: 'timestamp.list',
      value: {
        items: [
          {
            id: 't1',
            songTitle: 'T',
            versionNumber: null,
            tsaGenTime: song.createdAt,
            tsaUrl: '',
            tsaSerial: '',
          },
        ],
        hasMore: false,
      },
      field: 'items.0.songStatus',
      kind: 'lacks',
    },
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

// Each procedure, called as the page calls it on the real stand-in with a real account, must parse with the
// page's schema. Rows run in order: the song rows work on the song the first one creates.
describe('contract with the stand-in service', () => {
  let service: TestService;
  let user: TestUser;
  const songId = 'song_contract-1';

  let endpoint: FakeAiEndpoint;

  beforeAll(async () => {
    // Each task answered in the form its prompt asks for.
    endpoint = await startFakeAiEndpoint((request) =>
      JSON.stringify(request.body).includes('Task: metaphors.')
        ? { kind: 'content', content: 'Metaphor: Love is a lighthouse\nSimile: Love is like a tide' }
        : { kind: 'content', content: '1. A line\n2. Another line' },
    );
    service = await startTestService({ ai: { baseUrl: endpoint.baseUrl, model: 'fake', timeoutMs: 30_000 } });
    user = await service.createUser();
    // The word data is read at the first word look-up; on a loaded machine that alone can outlast the page's
    // 30 s deadline, which is not what the rhyme rows are about.
    await service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'love' });
  }, 180_000);
  afterAll(async () => {
    setAuthToken(null);
    await service?.stop();
    await endpoint?.stop();
  });

  type Client = ReturnType<typeof createServiceClient>;
  const cover = {
    kind: 'gradient' as const,
    gradientFrom: '#5031d8',
    gradientTo: '#9f2376',
    angle: 247,
    glyph: '🎵',
  };
  let projectId = '';
  const rows: { procedure: ProcedureName; call: (client: Client) => Promise<unknown> }[] = [
    {
      procedure: 'auth.login',
      call: (c) => c.auth.login.mutate({ email: user.email, password: user.password }),
    },
    { procedure: 'auth.oauthProviders', call: (c) => c.auth.oauthProviders.query() },
    {
      procedure: 'auth.initDesktopOAuth',
      call: (c) => c.auth.initDesktopOAuth.mutate({ provider: 'google' }),
    },
    {
      procedure: 'auth.pollDesktopOAuth',
      call: async (c) =>
        c.auth.pollDesktopOAuth.query({
          nonce: (await c.auth.initDesktopOAuth.mutate({ provider: 'google' })).nonce,
        }),
    },
    { procedure: 'user.getProfile', call: (c) => c.user.getProfile.query() },
    {
      procedure: 'user.patchPreferences',
      call: (c) => c.user.patchPreferences.mutate({ general: { language: 'de' } }),
    },
    {
      procedure: 'user.updatePreferences',
      call: (c) => c.user.updatePreferences.mutate(JSON.parse(JSON.stringify(DEFAULT_PREFERENCES))),
    },
    {
      procedure: 'song.create',
      call: (c) => c.song.create.mutate({ id: songId, title: 'Contract', lyrics: 'la la', bpm: 90 }),
    },
    {
      procedure: 'song.update',
      call: (c) =>
        c.song.update.mutate({
          id: songId,
          data: { lyrics: 'la la la' },
          versionPreferences: { ...DEFAULT_PREFERENCES.versions },
        }),
    },
    { procedure: 'song.list', call: (c) => c.song.list.query() },
    { procedure: 'song.listChangedSince', call: (c) => c.song.listChangedSince.query({ cursor: null }) },
    { procedure: 'song.listVersions', call: (c) => c.song.listVersions.query({ songId, limit: 20 }) },
    {
      procedure: 'project.create',
      call: async (c) => {
        const created = await c.project.create.mutate({ name: 'Contract', type: 'album', cover });
        projectId = created.id;
        return created;
      },
    },
    { procedure: 'project.addSong', call: (c) => c.project.addSong.mutate({ projectId, songId }) },
    {
      procedure: 'project.setSongs',
      call: (c) => c.project.setSongs.mutate({ projectId, songIds: [songId] }),
    },
    {
      procedure: 'project.reorder',
      call: (c) => c.project.reorder.mutate({ projectId, orderedSongIds: [songId] }),
    },
    {
      procedure: 'project.setPinnedVersion',
      call: (c) => c.project.setPinnedVersion.mutate({ projectId, songId, versionId: null }),
    },
    { procedure: 'project.list', call: (c) => c.project.list.query() },
    { procedure: 'project.getById', call: (c) => c.project.getById.query({ id: projectId }) },
    {
      procedure: 'project.update',
      call: (c) => c.project.update.mutate({ id: projectId, data: { description: null } }),
    },
    { procedure: 'project.removeSong', call: (c) => c.project.removeSong.mutate({ projectId, songId }) },
    { procedure: 'project.delete', call: (c) => c.project.delete.mutate({ id: projectId }) },
    { procedure: 'trash.restoreProject', call: (c) => c.trash.restoreProject.mutate({ id: projectId }) },
    {
      procedure: 'sync.classifyIds',
      call: (c) => c.sync.classifyIds.mutate({ entityType: 'song', ids: [songId, 'song_unknown'] }),
    },
    { procedure: 'sync.sessionInfo', call: (c) => c.sync.sessionInfo.query() },
    { procedure: 'storage.backup', call: (c) => c.storage.backup.mutate({ songId, provider: 'local' }) },
    { procedure: 'storage.backupAll', call: (c) => c.storage.backupAll.mutate({ provider: 'local' }) },
    { procedure: 'song.delete', call: (c) => c.song.delete.mutate({ id: songId }) },
    { procedure: 'trash.list', call: (c) => c.trash.list.query() },
    { procedure: 'trash.restoreSong', call: (c) => c.trash.restoreSong.mutate({ id: songId }) },
    { procedure: 'trash.empty', call: (c) => c.trash.empty.mutate({ ids: [] }) },
    { procedure: 'trash.purgeExpired', call: (c) => c.trash.purgeExpired.mutate() },
    { procedure: 'user.exportMyData', call: (c) => c.user.exportMyData.query() },
    { procedure: 'auth.requestEmailVerification', call: (c) => c.auth.requestEmailVerification.mutate() },
    {
      procedure: 'rhyme.analyzeLineEndRhymes',
      call: (c) => c.rhyme.analyzeLineEndRhymes.query({ words: ['heart', 'night', 'apart'] }),
    },
    {
      procedure: 'rhyme.getStressPatterns',
      call: (c) => c.rhyme.getStressPatterns.query({ words: ['together'] }),
    },
    {
      procedure: 'rhyme.autocompleteWordsByPrefix',
      call: (c) => c.rhyme.autocompleteWordsByPrefix.query({ prefix: 'Lov', limit: 8 }),
    },
    {
      procedure: 'ai.generateSection',
      call: (c) => c.ai.generateSection.mutate({ sectionType: 'verse', existingLyrics: '', tone: 'natural' }),
    },
    {
      procedure: 'ai.generateSong',
      call: (c) =>
        c.ai.generateSong.mutate({
          genre: 'pop',
          mood: 'emotional',
          theme: 'love',
          structure: ['verse', 'chorus'],
        }),
    },
    { procedure: 'ai.feedback', call: (c) => c.ai.feedback.mutate({ lyrics: 'I walk alone.' }) },
    {
      procedure: 'ai.chat',
      call: (c) => c.ai.chat.mutate({ messages: [{ role: 'user', content: 'Hi' }], currentLyrics: '' }),
    },
    {
      procedure: 'ai.suggestLine',
      call: (c) =>
        c.ai.suggestLine.mutate({
          lyrics: 'I walk alone.',
          tone: 'natural',
          mode: 'next-line',
          cursorContext: { before: [], after: [] },
        }),
    },
    {
      procedure: 'ai.transcribeImage',
      call: (c) =>
        c.ai.transcribeImage.mutate({
          // A 1 × 1 PNG.
          imageBase64:
            'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
          mimeType: 'image/png',
        }),
    },
    { procedure: 'ai.aiRhymes', call: (c) => c.ai.aiRhymes.query({ word: 'fire', count: 10 }) },
    {
      procedure: 'ai.getMetaphors',
      call: (c) => c.ai.getMetaphors.mutate({ concept: 'love', count: 6, style: 'poetic' }),
    },
    {
      procedure: 'lexiloom.searchSlang',
      call: (c) => c.lexiloom.searchSlang.query({ keyword: 'love', limit: 20, maxRegister: 'strong' }),
    },
    {
      procedure: 'lexiloom.searchPhrases',
      call: (c) => c.lexiloom.searchPhrases.query({ keyword: 'heart', limit: 20 }),
    },
    {
      procedure: 'lexiloom.searchFigures',
      call: (c) => c.lexiloom.searchFigures.query({ keyword: 'simile', limit: 20 }),
    },
  ];

  // A row that answers NOT_IMPLEMENTED fails like any other error: every procedure the page reads is built.
  // The word procedures read the dictionary on their first call.
  test.for(rows)('$procedure', { timeout: 60_000 }, async ({ procedure, call }) => {
    setAuthToken(user.token);
    const answer = await call(createServiceClient(service.url));
    expect(() => parseProcedureResult(procedure, answer)).not.toThrow();
  });
});
