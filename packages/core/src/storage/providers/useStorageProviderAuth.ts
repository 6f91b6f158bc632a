// The connection of each cloud provider for the signed-in account, and its folders. A connection that ends
// after the account changed is dropped: the hook compares the client that started it with the current one.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { createStorageAdapter, type FolderEntry } from './adapters';
import { StorageOAuthClient, oauthProviderConfigs } from './oauthClient';
import { runOAuthPopup } from './oauthPopup';
import { codeChallengeS256, createCodeVerifier, createOAuthState, withCodeChallenge } from './pkce';
import { CLOUD_PROVIDERS, type StorageProvider } from './providerIds';
import {
  configuredStorageProviderSettings,
  oauthRedirectUri,
  type StorageProviderSettings,
} from './providerSettings';
import { createStorageOAuthTokenStore } from './tokenStore';

export type AuthStatus = 'idle' | 'authenticating' | 'authenticated' | 'error';

export interface StorageProviderAuthDeps {
  settings?: StorageProviderSettings;
  redirectUri?: string;
  runPopup?: (url: string, state: string) => Promise<string>;
  fetch?: typeof fetch;
}

export interface StorageProviderAuth {
  authStatuses: Partial<Record<StorageProvider, AuthStatus>>;
  authErrors: Partial<Record<StorageProvider, string>>;
  authenticate(provider: StorageProvider): Promise<void>;
  disconnect(provider: StorageProvider): void;
  /** The ids are the adapters' (see `StorageAdapter`): which folder a path means where names repeat. */
  listDirectories(provider: StorageProvider, path?: string, folderId?: string): Promise<FolderEntry[]>;
  createDirectory(provider: StorageProvider, path: string, parentId?: string): Promise<FolderEntry>;
  deleteDirectory(provider: StorageProvider, path: string, folderId?: string): Promise<void>;
}

const lastName = (path: string) =>
  path
    .split('/')
    .filter((name) => name !== '')
    .pop() ?? '';

export function useStorageProviderAuth(
  accountId: string,
  deps: StorageProviderAuthDeps = {},
): StorageProviderAuth {
  // Read once: the settings and the collaborators live as long as the page.
  const [fixed] = useState(() => ({
    settings: deps.settings ?? configuredStorageProviderSettings(),
    redirectUri: deps.redirectUri ?? oauthRedirectUri(),
    runPopup: deps.runPopup ?? runOAuthPopup,
    fetch: deps.fetch,
  }));
  const { settings } = fixed;
  const client = useMemo(
    () =>
      new StorageOAuthClient(
        createStorageOAuthTokenStore(accountId),
        oauthProviderConfigs(fixed.settings, fixed.redirectUri),
        fixed.fetch ? { fetch: fixed.fetch } : {},
      ),
    [accountId, fixed],
  );
  const current = useRef(client);
  const [authStatuses, setAuthStatuses] = useState<StorageProviderAuth['authStatuses']>({});
  const [authErrors, setAuthErrors] = useState<StorageProviderAuth['authErrors']>({});
  // Statuses and errors belong to one account: a new client starts from none.
  const [statusesFor, setStatusesFor] = useState(client);
  if (statusesFor !== client) {
    setStatusesFor(client);
    setAuthStatuses({});
    setAuthErrors({});
  }

  const setStatus = useCallback((provider: StorageProvider, status: AuthStatus, error?: string) => {
    setAuthStatuses((all) => ({ ...all, [provider]: status }));
    setAuthErrors((all) => {
      const next = { ...all };
      if (error === undefined) delete next[provider];
      else next[provider] = error;
      return next;
    });
  }, []);

  useEffect(() => {
    current.current = client;
    for (const provider of CLOUD_PROVIDERS) {
      void client.isAuthenticated(provider).then((connected) => {
        if (current.current === client) setStatus(provider, connected ? 'authenticated' : 'idle');
      });
    }
  }, [client, setStatus]);

  const authenticate = useCallback(
    async (provider: StorageProvider) => {
      if (!client.requiresAuth(provider)) return;
      const started = client;
      setStatus(provider, 'authenticating');
      try {
        const verifier = createCodeVerifier();
        const challenge = await codeChallengeS256(verifier);
        const state = createOAuthState();
        const url = withCodeChallenge(started.getAuthUrl(provider, state), challenge);
        const code = await fixed.runPopup(url, state);
        await started.exchangeCode(provider, code, verifier);
        if (current.current === started) setStatus(provider, 'authenticated');
      } catch (error) {
        if (current.current === started)
          setStatus(provider, 'error', error instanceof Error ? error.message : String(error));
      }
    },
    [client, fixed, setStatus],
  );

  const disconnect = useCallback(
    (provider: StorageProvider) => {
      client.clearToken(provider);
      setStatus(provider, 'idle');
    },
    [client, setStatus],
  );

  const adapterFor = useCallback(
    async (provider: StorageProvider) => {
      const tokens = await client.getToken(provider);
      return createStorageAdapter({
        provider,
        accessToken: tokens?.accessToken ?? '',
        settings,
        ...(fixed.fetch ? { fetch: fixed.fetch } : {}),
      });
    },
    [client, settings, fixed],
  );

  const listDirectories = useCallback(
    async (provider: StorageProvider, path?: string, folderId?: string) =>
      client.requiresAuth(provider) ? (await adapterFor(provider)).listDirectories(path, folderId) : [],
    [adapterFor, client],
  );
  const createDirectory = useCallback(
    async (provider: StorageProvider, path: string, parentId?: string): Promise<FolderEntry> =>
      client.requiresAuth(provider)
        ? (await adapterFor(provider)).createDirectory(path, parentId)
        : { id: path, name: lastName(path), path },
    [adapterFor, client],
  );
  const deleteDirectory = useCallback(
    async (provider: StorageProvider, path: string, folderId?: string) => {
      if (client.requiresAuth(provider)) await (await adapterFor(provider)).deleteDirectory(path, folderId);
    },
    [adapterFor, client],
  );

  return {
    authStatuses,
    authErrors,
    authenticate,
    disconnect,
    listDirectories,
    createDirectory,
    deleteDirectory,
  };
}
