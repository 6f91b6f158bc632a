import { describe, expect, test } from 'vitest';

import {
  accountDatabaseName,
  accountIdOfOAuthKey,
  accountScopedKey,
  assertAccountId,
  bumpOAuthRevocation,
  oauthRevocationCount,
  oauthTokenKey,
  preferencesKey,
} from './accountScope';

describe('scoped names', () => {
  test.each([
    { key: 'versari_preferences', id: 'u1', name: 'versari_preferences:u1' },
    { key: '', id: 'u1', name: ':u1' },
    { key: 'k', id: 'a:b', name: 'k:a:b' },
  ])('accountScopedKey($key, $id) is $name', ({ key, id, name }) => {
    expect(accountScopedKey(key, id)).toBe(name);
  });

  test.each([{ id: '' }, { id: 42 }, { id: null }, { id: undefined }])(
    'account id $id is refused',
    ({ id }) => {
      const message = 'accountScopedKey: accountId must be a non-empty string';
      expect(() => accountScopedKey('k', id as string)).toThrow(new TypeError(message));
      expect(() => assertAccountId(id as string)).toThrow(TypeError);
    },
  );

  test('builders apply the rule', () => {
    expect(preferencesKey('u1')).toBe('versari_preferences:u1');
    expect(accountDatabaseName('u1')).toBe('versari-sync:u1');
    expect(oauthTokenKey('dropbox', 'u1')).toBe('vr_oauth_dropbox:u1');
  });

  test.each([
    { name: 'vr_oauth_dropbox', id: null },
    { name: 'vr_oauth_dropbox:a:b', id: 'a:b' },
    { name: 'vr_oauth_:u1', id: 'u1' },
    { name: 'versari_preferences:u1', id: undefined },
    { name: 'vr_oauth', id: undefined },
  ])('accountIdOfOAuthKey($name) is $id', ({ name, id }) => {
    expect(accountIdOfOAuthKey(name)).toBe(id);
  });
});

test('the revocation counter is per account', () => {
  expect(oauthRevocationCount('rev-a')).toBe(0);
  bumpOAuthRevocation('rev-a');
  bumpOAuthRevocation('rev-a');
  expect(oauthRevocationCount('rev-a')).toBe(2);
  expect(oauthRevocationCount('rev-b')).toBe(0);
});
