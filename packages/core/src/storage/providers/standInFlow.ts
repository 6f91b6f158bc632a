// Test support: the consent of a provider's stand-in answered as a user would, without a browser.
import type { TestService, TestUser } from '@versari/service/testing.ts';

import { StorageOAuthClient, oauthProviderConfigs } from './oauthClient';
import { codeChallengeS256, createCodeVerifier, withCodeChallenge } from './pkce';
import type { CloudProvider } from './providerIds';
import { readStorageProviderSettings, type StorageProviderSettings } from './providerSettings';
import type { StorageOAuthTokenStore, StorageOAuthTokens } from './tokenStore';

export const TEST_REDIRECT_URI = 'http://127.0.0.1:9/oauth-callback.html';

export function standInSettings(serviceUrl: string, clientId: string): StorageProviderSettings {
  const at = (provider: string, part: string) => `${serviceUrl}/providers/${provider}/${part}`;
  return readStorageProviderSettings({
    dropbox: {
      authBase: at('dropbox', 'www'),
      tokenBase: at('dropbox', 'api'),
      apiBase: at('dropbox', 'api'),
      clientId,
    },
    onedrive: {
      authBase: at('onedrive', 'login'),
      tokenBase: at('onedrive', 'login'),
      apiBase: at('onedrive', 'graph'),
      clientId,
    },
    'google-drive': {
      authBase: at('google-drive', 'accounts'),
      tokenBase: at('google-drive', 'oauth2'),
      apiBase: at('google-drive', 'apis'),
      clientId,
    },
  });
}

export function memoryTokenStore(): StorageOAuthTokenStore & { saved: Map<string, StorageOAuthTokens> } {
  const saved = new Map<string, StorageOAuthTokens>();
  return {
    saved,
    get: (provider) => saved.get(provider) ?? null,
    set: (provider, tokens) => void saved.set(provider, tokens),
    delete: (provider) => void saved.delete(provider),
  };
}

/** The Versari account a user signs in with on the consent page; the drive is that account's. */
export interface ConsentAccount {
  email: string;
  password: string;
}

/** Answers the consent page, signed in as the account when given; the redirect's query (code or error, and state). */
export async function answerConsent(
  url: string,
  decision: 'allow' | 'deny',
  account?: ConsentAccount,
): Promise<URLSearchParams> {
  const page = await fetch(url);
  if (!page.ok) throw new Error(`consent page answered ${page.status}`);
  const html = await page.text();
  if (!html.includes('>Allow<') || !html.includes('>Deny<')) throw new Error('no consent buttons');
  const form = new URLSearchParams(new URL(url).searchParams);
  form.set('decision', decision);
  if (account) {
    form.set('email', account.email);
    form.set('password', account.password);
  }
  const answer = await fetch(url.split('?')[0] as string, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: form.toString(),
    redirect: 'manual',
  });
  const location = answer.headers.get('location');
  if (answer.status !== 302 || !location) throw new Error(`consent answered ${answer.status}`);
  return new URL(location).searchParams;
}

export interface StandInConnection {
  client: StorageOAuthClient;
  store: ReturnType<typeof memoryTokenStore>;
  settings: StorageProviderSettings;
  /** The account that signs in on the consent page, whose drives the tokens open. */
  account: TestUser;
  /** A fresh code and its verifier. */
  authorize(provider: CloudProvider): Promise<{ code: string; verifier: string }>;
  connect(provider: CloudProvider): Promise<StorageOAuthTokens>;
}

let clients = 0;

/**
 * A new client id registered with every stand-in, connected by a new account (or the one given): without one, a
 * drive of its own on each.
 */
export async function standInConnection(
  service: TestService,
  options: { now?: () => number; account?: TestUser } = {},
): Promise<StandInConnection> {
  const account = options.account ?? (await service.createUser());
  const clientId = `test-client-${process.pid}-${++clients}`;
  for (const provider of ['dropbox', 'onedrive', 'google-drive'] as const) {
    await service.registerProviderClient(provider, clientId, TEST_REDIRECT_URI);
  }
  const settings = standInSettings(service.url, clientId);
  const store = memoryTokenStore();
  const client = new StorageOAuthClient(store, oauthProviderConfigs(settings, TEST_REDIRECT_URI), options);
  const authorize = async (provider: CloudProvider) => {
    const verifier = createCodeVerifier();
    const url = withCodeChallenge(client.getAuthUrl(provider, 'st'), await codeChallengeS256(verifier));
    const code = (await answerConsent(url, 'allow', account)).get('code');
    if (!code) throw new Error('no code');
    return { code, verifier };
  };
  return {
    client,
    store,
    settings,
    account,
    authorize,
    connect: async (provider) => {
      const { code, verifier } = await authorize(provider);
      return client.exchangeCode(provider, code, verifier);
    },
  };
}
