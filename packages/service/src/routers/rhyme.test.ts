import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';

describe('rhyme procedures on the service', () => {
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService();
    user = await service.createUser();
  }, 60_000);
  afterAll(() => service.stop());

  test('the look-up answers perfect, near and assonance lists from the dictionary', async () => {
    const answer = await service
      .client({ token: user.token })
      .rhyme.getAllSuggestions.query({ word: 'heart' });
    expect(answer.source).toBe('cmu');
    expect(answer.perfect.map((r) => r.word)).toContain('apart');
    expect(answer.near.map((r) => r.word)).toContain('hard');
    expect(answer.assonance.length).toBeGreaterThan(0);
  }, 60_000);

  test('the panel query keeps each list to the limit it asks for', async () => {
    const answer = await service
      .client({ token: user.token })
      .rhyme.getAllSuggestionsWithFallback.query({
        word: 'night',
        limit: 7,
        prefs: { useCmuDictionary: true },
      });
    expect(answer.source).toBe('cmu');
    expect([answer.perfect.length, answer.near.length, answer.assonance.length]).toEqual([7, 7, 7]);
  }, 60_000);

  test.each([
    [{ word: 'x'.repeat(101), limit: 10 }, 'word'],
    [{ word: 'love', limit: 501 }, 'limit'],
    [{ word: 'love', limit: 0 }, 'limit'],
  ])('refuses %j naming the field', async (input, field) => {
    await expect(
      service.client({ token: user.token }).rhyme.getAllSuggestionsWithFallback.query(input),
    ).rejects.toMatchObject({ data: { code: 'BAD_REQUEST' }, message: expect.stringContaining(`${field}:`) });
  });

  test('asks for a session', async () => {
    await expect(service.client().rhyme.getAllSuggestions.query({ word: 'love' })).rejects.toMatchObject({
      data: { code: 'UNAUTHORIZED' },
    });
  });
});

describe('rhyme procedures without word data', () => {
  let service: TestService;
  let user: TestUser;
  beforeAll(async () => {
    service = await startTestService({ wordData: () => Promise.reject(new Error('no dictionary here')) });
    user = await service.createUser();
  });
  afterAll(() => service.stop());

  test('the panel query answers empty lists marked "error"', async () => {
    const answer = await service
      .client({ token: user.token })
      .rhyme.getAllSuggestionsWithFallback.query({ word: 'love', limit: 25 });
    expect(answer).toEqual({ perfect: [], near: [], assonance: [], source: 'error' });
  });

  test('the look-up fails as unavailable with its one text', async () => {
    await expect(
      service.client({ token: user.token }).rhyme.getAllSuggestions.query({ word: 'love' }),
    ).rejects.toMatchObject({
      data: { code: 'SERVICE_UNAVAILABLE' },
      message: 'Word data is not available.',
    });
  });
});
