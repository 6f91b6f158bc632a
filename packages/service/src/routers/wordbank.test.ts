import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { startTestService, type TestService, type TestUser } from '../testing.js';

describe('word bank on the service', () => {
  let service: TestService;
  let alice: TestUser;
  let bob: TestUser;
  beforeAll(async () => {
    service = await startTestService();
    alice = await service.createUser();
    bob = await service.createUser();
  });
  afterAll(() => service.stop());

  const api = (user: TestUser) => service.client({ token: user.token }).wordbank;

  test('saves an entry with its source and lists it', async () => {
    const user = await service.createUser();
    expect(
      await api(user).create.mutate({ word: ' Love ', source: { kind: 'rhyme', seed: 'glove' } }),
    ).toEqual({
      success: true,
    });
    const [entry, ...rest] = await api(user).list.query({});
    expect(rest).toEqual([]);
    expect(entry).toMatchObject({ word: 'Love', tags: [], source: { kind: 'rhyme', seed: 'glove' } });
    expect(entry?.id).toMatch(/\S/);
  });

  test('a word saved again, in any letter case, is kept once; recordings are each their own', async () => {
    const user = await service.createUser();
    await api(user).create.mutate({ word: 'Heart', source: { kind: 'rhyme' } });
    await api(user).create.mutate({ word: 'heart', source: { kind: 'synonym' } });
    const take = {
      word: 'heart',
      notes: 'la la',
      source: { kind: 'recording' as const },
      linkedSongId: 's1',
    };
    await api(user).create.mutate(take);
    await api(user).create.mutate(take);
    const entries = await api(user).list.query({});
    expect(entries.map((e) => e.source?.kind)).toEqual(['recording', 'recording', 'rhyme']);
    expect(entries[0]).toMatchObject({ notes: 'la la', linkedSongId: 's1' });
  });

  test.each([
    ['100%_\\', ['100%_\\ mark']],
    ["' OR 1=1", []],
    ['_c', ['snake_case']],
    ['PERCENT', ['percent']],
  ])('search %j matches literally', async (search, expected) => {
    const user = await service.createUser();
    for (const word of ['100%_\\ mark', '1000 x', 'snake_case', 'percent'])
      await api(user).create.mutate({ word, source: { kind: 'manual' } });
    expect((await api(user).list.query({ search })).map((e) => e.word)).toEqual(expected);
  });

  test('searches the notes and tags as well', async () => {
    const user = await service.createUser();
    await api(user).create.mutate({ word: 'take 1', notes: 'midnight train', tags: ['chorus'] });
    expect((await api(user).list.query({ search: 'train' })).map((e) => e.word)).toEqual(['take 1']);
    expect((await api(user).list.query({ search: 'chorus' })).map((e) => e.word)).toEqual(['take 1']);
  });

  test("another account neither lists nor deletes an entry, and the owner's stays", async () => {
    await api(alice).create.mutate({ word: 'mine', source: { kind: 'manual' } });
    const [entry] = await api(alice).list.query({});
    expect(await api(bob).list.query({})).toEqual([]);
    await expect(api(bob).delete.mutate({ id: entry!.id })).rejects.toMatchObject({
      data: { code: 'NOT_FOUND' },
    });
    expect((await api(alice).list.query({})).map((e) => e.word)).toEqual(['mine']);
    expect(await api(alice).delete.mutate({ id: entry!.id })).toEqual({ success: true });
    expect(await api(alice).list.query({})).toEqual([]);
  });

  test.each([
    ['a blank word', { word: '   ' }, 'word'],
    ['a word of 201 characters', { word: 'x'.repeat(201) }, 'word'],
    ['notes of 2001 characters', { word: 'ok', notes: 'n'.repeat(2001) }, 'notes'],
    ['21 tags', { word: 'ok', tags: Array.from({ length: 21 }, (_, i) => `t${i}`) }, 'tags'],
    ['a tag of 41 characters', { word: 'ok', tags: ['x'.repeat(41)] }, 'tags.0'],
    ['an unknown kind', { word: 'ok', source: { kind: 'joke' } }, 'source.kind'],
    [
      'a seed of 101 characters',
      { word: 'ok', source: { kind: 'rhyme', seed: 's'.repeat(101) } },
      'source.seed',
    ],
  ])('refuses %s naming the field', async (_label, input, field) => {
    await expect(api(alice).create.mutate(input as never)).rejects.toMatchObject({
      data: { code: 'BAD_REQUEST' },
      message: expect.stringContaining(`${field}:`),
    });
  });

  test('entries go with their account', async () => {
    const user = await service.createUser();
    await api(user).create.mutate({ word: 'gone' });
    await service
      .client({ token: user.token })
      .user.deleteMyAccount.mutate({ password: user.password, confirm: true });
    expect(service.rows('SELECT word FROM word_bank WHERE user_id = ?', user.id)).toEqual([]);
  });
});
