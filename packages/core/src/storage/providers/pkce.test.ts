import { expect, test } from 'vitest';

import { StorageOAuthClient, oauthProviderConfigs } from './oauthClient';
import { codeChallengeS256, createCodeVerifier, createOAuthState, withCodeChallenge } from './pkce';
import { DEFAULT_PROVIDER_SETTINGS, readStorageProviderSettings } from './providerSettings';
import type { StorageOAuthTokenStore } from './tokenStore';

const noStore: StorageOAuthTokenStore = { get: () => null, set: () => {}, delete: () => {} };

test('the challenge of the example verifier of RFC 7636', async () => {
  expect(await codeChallengeS256('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
    'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
  );
});

test('verifier and state are unpadded Base64url of 43 and 11 characters, fresh each time', () => {
  const verifiers = new Set(Array.from({ length: 20 }, createCodeVerifier));
  expect(verifiers.size).toBe(20);
  for (const verifier of verifiers) expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
  expect(createOAuthState()).toMatch(/^[A-Za-z0-9_-]{11}$/);
});

test.each([
  {
    provider: 'dropbox' as const,
    url:
      'https://www.dropbox.com/oauth2/authorize?client_id=db-id&redirect_uri=versari%3A%2F%2Flocalhost%2Foauth-callback.html' +
      '&response_type=code&scope=files.content.write+files.content.read&state=st&token_access_type=offline',
  },
  {
    provider: 'google-drive' as const,
    url:
      'https://accounts.google.com/o/oauth2/v2/auth?client_id=g-id&redirect_uri=versari%3A%2F%2Flocalhost%2Foauth-callback.html' +
      '&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file&state=st&access_type=offline&prompt=consent',
  },
  {
    provider: 'onedrive' as const,
    url:
      'https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=od-id' +
      '&redirect_uri=versari%3A%2F%2Flocalhost%2Foauth-callback.html&response_type=code' +
      '&scope=Files.ReadWrite+offline_access&state=st',
  },
])('the authorisation address of $provider keeps the parameters in order', async ({ provider, url }) => {
  const settings = readStorageProviderSettings({
    dropbox: { clientId: 'db-id' },
    'google-drive': { clientId: 'g-id' },
    onedrive: { clientId: 'od-id' },
  });
  const client = new StorageOAuthClient(
    noStore,
    oauthProviderConfigs(settings, 'versari://localhost/oauth-callback.html'),
  );
  expect(client.getAuthUrl(provider, 'st')).toBe(url);
  expect(withCodeChallenge(url, 'a+b/c')).toBe(`${url}&code_challenge=a%2Bb%2Fc&code_challenge_method=S256`);
});

test('without a client id every step of a connection names the provider', async () => {
  const client = new StorageOAuthClient(noStore, oauthProviderConfigs(DEFAULT_PROVIDER_SETTINGS, 'x'), {
    fetch: () => Promise.reject(new Error('no call expected')),
  });
  const text = 'OAuth client ID not configured for provider: dropbox';
  expect(() => client.getAuthUrl('dropbox', 's')).toThrow(text);
  await expect(client.exchangeCode('dropbox', 'c', 'v')).rejects.toThrow(text);
  await expect(client.refreshToken('dropbox')).rejects.toThrow(text);
  expect(() => client.getAuthUrl('local', 's')).toThrow('No OAuth config for provider: local');
});

test('configured addresses that are not http(s) keep the defaults', () => {
  const settings = readStorageProviderSettings({
    dropbox: { authBase: 'javascript:alert(1)', apiBase: 'http://127.0.0.1:9/p/', clientId: 7 },
    onedrive: 'nonsense',
  });
  expect(settings.dropbox).toEqual({
    ...DEFAULT_PROVIDER_SETTINGS.dropbox,
    apiBase: 'http://127.0.0.1:9/p',
  });
  expect(settings.onedrive).toEqual(DEFAULT_PROVIDER_SETTINGS.onedrive);
});
