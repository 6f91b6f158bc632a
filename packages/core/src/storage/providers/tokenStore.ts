// The account's provider tokens in local storage. A store remembers the account's revocation count when it is
// made: a token exchange that ends after a sign-out cleared the account's tokens writes nothing.
import { z } from 'zod';

import { oauthRevocationCount, oauthTokenKey } from '../accountScope';
import { readLocal, removeLocal, writeLocal } from '../localStore';
import type { StorageProvider } from './providerIds';

export interface StorageOAuthTokens {
  accessToken: string;
  refreshToken?: string;
  /** ISO 8601. */
  expiresAt?: string;
  provider: StorageProvider;
}

const storedTokens = z.object({
  accessToken: z.string().min(1),
  refreshToken: z.string().optional(),
  expiresAt: z.string().optional(),
  provider: z.string(),
});

export interface StorageOAuthTokenStore {
  get(provider: StorageProvider): StorageOAuthTokens | null;
  set(provider: StorageProvider, tokens: StorageOAuthTokens): void;
  delete(provider: StorageProvider): void;
}

export function createStorageOAuthTokenStore(accountId: string): StorageOAuthTokenStore {
  // Forms one name first, so an empty account id fails here rather than at the first write.
  oauthTokenKey('', accountId);
  const revocation = oauthRevocationCount(accountId);
  return {
    get(provider) {
      const text = readLocal(oauthTokenKey(provider, accountId));
      if (text === null) return null;
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        return null;
      }
      const parsed = storedTokens.safeParse(value);
      if (!parsed.success) return null;
      const { accessToken, refreshToken, expiresAt } = parsed.data;
      return {
        accessToken,
        ...(refreshToken !== undefined ? { refreshToken } : {}),
        ...(expiresAt !== undefined ? { expiresAt } : {}),
        provider,
      };
    },
    set(provider, tokens) {
      if (oauthRevocationCount(accountId) !== revocation) return;
      writeLocal(oauthTokenKey(provider, accountId), JSON.stringify(tokens));
    },
    delete(provider) {
      removeLocal(oauthTokenKey(provider, accountId));
    },
  };
}
