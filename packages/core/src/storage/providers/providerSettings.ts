// Where each cloud provider's authorisation page, token endpoint and API live, and the page's client id there.
// The host sets them in the page configuration; without it the providers' public hosts and no client id apply.
import { z } from 'zod';

import type { CloudProvider } from './providerIds';

export interface ProviderEndpoints {
  /** Origin (and path prefix) of the authorisation page. */
  authBase: string;
  tokenBase: string;
  apiBase: string;
  /** Empty: the provider cannot be connected. */
  clientId: string;
}

export type StorageProviderSettings = Record<CloudProvider, ProviderEndpoints>;

export const DEFAULT_PROVIDER_SETTINGS: StorageProviderSettings = {
  dropbox: {
    authBase: 'https://www.dropbox.com',
    tokenBase: 'https://api.dropboxapi.com',
    apiBase: 'https://api.dropboxapi.com',
    clientId: '',
  },
  onedrive: {
    authBase: 'https://login.microsoftonline.com',
    tokenBase: 'https://login.microsoftonline.com',
    apiBase: 'https://graph.microsoft.com',
    clientId: '',
  },
  'google-drive': {
    authBase: 'https://accounts.google.com',
    tokenBase: 'https://oauth2.googleapis.com',
    apiBase: 'https://www.googleapis.com',
    clientId: '',
  },
};

const httpUrl = z
  .string()
  .url()
  .refine((url) => /^https?:$/.test(new URL(url).protocol))
  .transform((url) => url.replace(/\/+$/, ''));

const configured = z
  .object({
    authBase: httpUrl.optional().catch(undefined),
    tokenBase: httpUrl.optional().catch(undefined),
    apiBase: httpUrl.optional().catch(undefined),
    clientId: z.string().optional().catch(undefined),
  })
  .partial();

/** Each field as configured when it is a valid value, else its default. */
export function readStorageProviderSettings(config: unknown): StorageProviderSettings {
  const root = typeof config === 'object' && config !== null ? (config as Record<string, unknown>) : {};
  const read = (provider: CloudProvider): ProviderEndpoints => {
    const parsed = configured.safeParse(root[provider]);
    const given = parsed.success ? parsed.data : {};
    const fallback = DEFAULT_PROVIDER_SETTINGS[provider];
    return {
      authBase: given.authBase ?? fallback.authBase,
      tokenBase: given.tokenBase ?? fallback.tokenBase,
      apiBase: given.apiBase ?? fallback.apiBase,
      clientId: given.clientId ?? fallback.clientId,
    };
  };
  return { dropbox: read('dropbox'), onedrive: read('onedrive'), 'google-drive': read('google-drive') };
}

export function configuredStorageProviderSettings(): StorageProviderSettings {
  return readStorageProviderSettings(globalThis.__VERSARI_CONFIG__?.storageProviders);
}

/** The page's own return page. */
export function oauthRedirectUri(): string {
  return new URL('/oauth-callback.html', globalThis.location?.href ?? 'versari://localhost/').href;
}
