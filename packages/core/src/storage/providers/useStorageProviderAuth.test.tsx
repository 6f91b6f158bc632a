// @vitest-environment happy-dom
import { act, useEffect } from 'react';
import { afterEach, beforeEach, expect, test } from 'vitest';

import { bumpOAuthRevocation, oauthTokenKey } from '../accountScope';
import { render, type Rendered } from '../../shell/toasts/renderForTest';
import { readStorageProviderSettings } from './providerSettings';
import { createStorageOAuthTokenStore } from './tokenStore';
import {
  useStorageProviderAuth,
  type StorageProviderAuth,
  type StorageProviderAuthDeps,
} from './useStorageProviderAuth';

const settings = readStorageProviderSettings({
  dropbox: { clientId: 'db', tokenBase: 'http://127.0.0.1:9/db' },
  onedrive: { clientId: 'od' },
});

/** A token endpoint that answers every exchange; it counts the calls. */
function tokenEndpoint() {
  const calls: string[] = [];
  const fetch = (async (url: string) => {
    calls.push(String(url));
    return new Response(
      JSON.stringify({ access_token: `access-${calls.length}`, refresh_token: 'r', expires_in: 3600 }),
      {
        status: 200,
        headers: { 'content-type': 'application/json' },
      },
    );
  }) as typeof globalThis.fetch;
  return { calls, fetch };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

let view: Rendered | null = null;
const seen: { hook?: StorageProviderAuth } = {};
function Probe({ accountId, deps }: { accountId: string; deps: StorageProviderAuthDeps }) {
  const auth = useStorageProviderAuth(accountId, deps);
  useEffect(() => {
    seen.hook = auth;
  });
  return null;
}
const hookNow = () => seen.hook as StorageProviderAuth;
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

beforeEach(() => localStorage.clear());
afterEach(() => {
  view?.unmount();
  view = null;
});

test.each([
  { name: 'missing', stored: null },
  { name: 'not JSON', stored: '{' },
  { name: 'without an access token', stored: JSON.stringify({ accessToken: '', provider: 'dropbox' }) },
])('a stored token that is $name reads as none', ({ stored }) => {
  if (stored !== null) localStorage.setItem(oauthTokenKey('dropbox', 'acc-read'), stored);
  expect(createStorageOAuthTokenStore('acc-read').get('dropbox')).toBeNull();
});

test('a token write after the account was signed out is dropped', () => {
  const store = createStorageOAuthTokenStore('acc-rev');
  store.set('dropbox', { accessToken: 'before', provider: 'dropbox' });
  expect(localStorage.getItem(oauthTokenKey('dropbox', 'acc-rev'))).toContain('before');
  bumpOAuthRevocation('acc-rev');
  store.set('dropbox', { accessToken: 'after', provider: 'dropbox' });
  expect(store.get('dropbox')?.accessToken).toBe('before');
  expect(() => createStorageOAuthTokenStore('')).toThrow(TypeError);
});

test('a connection reaches "authenticated" and stores the tokens under the account; disconnect forgets them', async () => {
  const endpoint = tokenEndpoint();
  const deps: StorageProviderAuthDeps = {
    settings,
    redirectUri: 'versari://localhost/oauth-callback.html',
    fetch: endpoint.fetch,
    runPopup: async (url, state) => {
      expect(new URL(url).searchParams.get('state')).toBe(state);
      expect(url).toMatch(/&code_challenge=[A-Za-z0-9_-]{43}&code_challenge_method=S256$/);
      return 'code';
    },
  };
  view = render(<Probe accountId="acc-1" deps={deps} />);
  await settle();
  expect(hookNow().authStatuses).toEqual({ dropbox: 'idle', onedrive: 'idle', 'google-drive': 'idle' });
  await act(() => hookNow().authenticate('dropbox'));
  expect(hookNow().authStatuses.dropbox).toBe('authenticated');
  expect(JSON.parse(localStorage.getItem('vr_oauth_dropbox:acc-1') ?? 'null')).toMatchObject({
    accessToken: 'access-1',
  });
  act(() => hookNow().disconnect('dropbox'));
  expect(hookNow().authStatuses.dropbox).toBe('idle');
  expect(localStorage.getItem('vr_oauth_dropbox:acc-1')).toBeNull();
  await act(() => hookNow().authenticate('google-drive'));
  expect(hookNow().authStatuses['google-drive']).toBe('error');
  expect(hookNow().authErrors['google-drive']).toBe(
    'OAuth client ID not configured for provider: google-drive',
  );
  expect(await hookNow().listDirectories('icloud', 'x')).toEqual([]);
  expect(await hookNow().createDirectory('local', 'a/b')).toEqual({ id: 'a/b', name: 'b', path: 'a/b' });
  expect(endpoint.calls).toEqual(['http://127.0.0.1:9/db/oauth2/token']);
});

test('an attempt that ends after a switch to another account changes nothing there', async () => {
  const endpoint = tokenEndpoint();
  const popup = deferred<string>();
  const deps: StorageProviderAuthDeps = { settings, fetch: endpoint.fetch, runPopup: () => popup.promise };
  view = render(<Probe accountId="acc-a" deps={deps} />);
  await settle();
  let attempt!: Promise<void>;
  act(() => {
    attempt = hookNow().authenticate('onedrive');
  });
  await settle();
  expect(hookNow().authStatuses.onedrive).toBe('authenticating');
  view.rerender(<Probe accountId="acc-b" deps={deps} />);
  await settle();
  expect(hookNow().authStatuses.onedrive).toBe('idle');
  // Account A signed out meanwhile: its late tokens are not written either.
  bumpOAuthRevocation('acc-a');
  popup.resolve('late-code');
  await act(() => attempt);
  expect(hookNow().authStatuses.onedrive).toBe('idle');
  expect(localStorage.getItem('vr_oauth_onedrive:acc-a')).toBeNull();
  expect(localStorage.getItem('vr_oauth_onedrive:acc-b')).toBeNull();
});
