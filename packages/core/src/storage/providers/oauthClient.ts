// OAuth 2.0 authorisation codes with PKCE against the three cloud providers: authorisation addresses, the code
// exchange, refreshes and the stored tokens. No client secret is ever configured, so none is sent.
import { z } from 'zod';

import { isCloudProvider, type CloudProvider, type StorageProvider } from './providerIds';
import type { StorageProviderSettings } from './providerSettings';
import type { StorageOAuthTokenStore, StorageOAuthTokens } from './tokenStore';

export interface OAuthProviderConfig {
  authUrl: string;
  tokenUrl: string;
  /** Blank-separated. */
  scopes: string;
  clientId: string;
  redirectUri: string;
  clientSecret?: string;
  /** Sent after the state, in this order. */
  extraAuthParams: readonly [string, string][];
}

export function oauthProviderConfigs(
  settings: StorageProviderSettings,
  redirectUri: string,
): Record<CloudProvider, OAuthProviderConfig> {
  const { dropbox, onedrive } = settings;
  const google = settings['google-drive'];
  return {
    dropbox: {
      authUrl: `${dropbox.authBase}/oauth2/authorize`,
      tokenUrl: `${dropbox.tokenBase}/oauth2/token`,
      scopes: 'files.content.write files.content.read',
      clientId: dropbox.clientId,
      redirectUri,
      extraAuthParams: [['token_access_type', 'offline']],
    },
    'google-drive': {
      authUrl: `${google.authBase}/o/oauth2/v2/auth`,
      tokenUrl: `${google.tokenBase}/token`,
      scopes: 'https://www.googleapis.com/auth/drive.file',
      clientId: google.clientId,
      redirectUri,
      extraAuthParams: [
        ['access_type', 'offline'],
        ['prompt', 'consent'],
      ],
    },
    onedrive: {
      authUrl: `${onedrive.authBase}/common/oauth2/v2.0/authorize`,
      tokenUrl: `${onedrive.tokenBase}/common/oauth2/v2.0/token`,
      scopes: 'Files.ReadWrite offline_access',
      clientId: onedrive.clientId,
      redirectUri,
      extraAuthParams: [],
    },
  };
}

const tokenAnswer = z.object({
  access_token: z.string().optional(),
  refresh_token: z.string().optional(),
  expires_in: z.number().optional(),
});

export interface StorageOAuthClientDeps {
  fetch?: typeof fetch;
  now?: () => number;
}

export class StorageOAuthClient {
  private readonly fetch: typeof fetch;
  private readonly now: () => number;

  constructor(
    private readonly store: StorageOAuthTokenStore,
    private readonly configs: Record<CloudProvider, OAuthProviderConfig>,
    deps: StorageOAuthClientDeps = {},
  ) {
    this.fetch = deps.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.now = deps.now ?? (() => Date.now());
  }

  getOAuthConfig(provider: StorageProvider): OAuthProviderConfig | null {
    return isCloudProvider(provider) ? this.configs[provider] : null;
  }

  requiresAuth(provider: StorageProvider): boolean {
    return provider !== 'local' && provider !== 'icloud';
  }

  private configured(provider: StorageProvider): OAuthProviderConfig {
    const config = this.getOAuthConfig(provider);
    if (!config) throw new Error(`No OAuth config for provider: ${provider}`);
    if (config.clientId === '') throw new Error(`OAuth client ID not configured for provider: ${provider}`);
    return config;
  }

  getAuthUrl(provider: StorageProvider, state: string): string {
    const config = this.configured(provider);
    const query = new URLSearchParams([
      ['client_id', config.clientId],
      ['redirect_uri', config.redirectUri],
      ['response_type', 'code'],
      ['scope', config.scopes],
      ['state', state],
      ...config.extraAuthParams,
    ]);
    return `${config.authUrl}?${query.toString()}`;
  }

  private async post(url: string, form: [string, string][]): Promise<Response> {
    return this.fetch(url, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams(form).toString(),
    });
  }

  private async readAnswer(response: Response): Promise<z.infer<typeof tokenAnswer>> {
    const parsed = tokenAnswer.safeParse(await response.json().catch(() => null));
    return parsed.success ? parsed.data : {};
  }

  private expiresAt(expiresIn: number | undefined): { expiresAt?: string } {
    return expiresIn === undefined
      ? {}
      : { expiresAt: new Date(this.now() + expiresIn * 1000).toISOString() };
  }

  async exchangeCode(provider: StorageProvider, code: string, verifier: string): Promise<StorageOAuthTokens> {
    const config = this.configured(provider);
    const response = await this.post(config.tokenUrl, [
      ['grant_type', 'authorization_code'],
      ['code', code],
      ['client_id', config.clientId],
      ['redirect_uri', config.redirectUri],
      ['code_verifier', verifier],
    ]);
    if (!response.ok) {
      throw new Error(`Token exchange failed [${response.status}]: ${await response.text()}`);
    }
    const answer = await this.readAnswer(response);
    if (!answer.access_token)
      throw new Error(`Token exchange returned no access_token for provider: ${provider}`);
    const tokens: StorageOAuthTokens = {
      accessToken: answer.access_token,
      ...(answer.refresh_token !== undefined ? { refreshToken: answer.refresh_token } : {}),
      ...this.expiresAt(answer.expires_in),
      provider,
    };
    this.store.set(provider, tokens);
    return tokens;
  }

  async refreshToken(provider: StorageProvider): Promise<StorageOAuthTokens> {
    const config = this.configured(provider);
    const stored = this.store.get(provider);
    if (!stored?.refreshToken) throw new Error(`No refresh token available for provider: ${provider}`);
    const form: [string, string][] = [
      ['grant_type', 'refresh_token'],
      ['refresh_token', stored.refreshToken],
      ['client_id', config.clientId],
    ];
    if (provider === 'onedrive') form.push(['scope', config.scopes]);
    const response = await this.post(config.tokenUrl, form);
    if (!response.ok) {
      throw new Error(`Token refresh failed [${response.status}]: ${await response.text()}`);
    }
    const answer = await this.readAnswer(response);
    if (!answer.access_token)
      throw new Error(`Token refresh returned no access_token for provider: ${provider}`);
    const tokens: StorageOAuthTokens = {
      accessToken: answer.access_token,
      refreshToken: answer.refresh_token ?? stored.refreshToken,
      ...this.expiresAt(answer.expires_in),
      provider,
    };
    this.store.set(provider, tokens);
    return tokens;
  }

  async getToken(provider: StorageProvider): Promise<StorageOAuthTokens | null> {
    const stored = this.store.get(provider);
    if (!stored) return null;
    const expiry = stored.expiresAt === undefined ? NaN : Date.parse(stored.expiresAt);
    if (Number.isNaN(expiry) || expiry > this.now()) return stored;
    if (!stored.refreshToken) return null;
    try {
      return await this.refreshToken(provider);
    } catch {
      // The stored tokens stay: a later attempt may refresh them.
      return null;
    }
  }

  async isAuthenticated(provider: StorageProvider): Promise<boolean> {
    return (await this.getToken(provider)) !== null;
  }

  clearToken(provider: StorageProvider): void {
    this.store.delete(provider);
  }
}
