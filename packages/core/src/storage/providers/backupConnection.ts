// The connection a backup to a cloud drive goes through: the page's own, as stored for the account. The service
// writes the files with the access token it is handed for that one request and keeps it nowhere.
import { StorageOAuthClient, oauthProviderConfigs } from './oauthClient';
import { STORAGE_PROVIDER_LABELS, isCloudProvider, type StorageProvider } from './providerIds';
import { configuredStorageProviderSettings, oauthRedirectUri } from './providerSettings';
import { createStorageOAuthTokenStore } from './tokenStore';

export const notConnectedText = (provider: StorageProvider) =>
  `${STORAGE_PROVIDER_LABELS[provider]} is not connected. Connect it in Settings > Sync & Backup, then back up again.`;

/** What the automatic backups say, once a session, while the chosen drive has no connection. */
export const backupsPausedText = (provider: StorageProvider) =>
  `Backups to ${STORAGE_PROVIDER_LABELS[provider]} are paused: connect it in Settings > Sync & Backup.`;

/** A cloud drive chosen for backups that this account has not connected on this device. */
export class NotConnectedError extends Error {
  constructor(readonly provider: StorageProvider) {
    super(notConnectedText(provider));
    this.name = 'NotConnectedError';
  }
}

/**
 * The account's access token for the provider, refreshed when it has expired; none for a provider that needs no
 * connection. Fails with `notConnectedText` when a cloud drive has no usable token.
 */
export async function backupAccessToken(
  accountId: string,
  provider: StorageProvider,
  client: () => StorageOAuthClient = () =>
    new StorageOAuthClient(
      createStorageOAuthTokenStore(accountId),
      oauthProviderConfigs(configuredStorageProviderSettings(), oauthRedirectUri()),
    ),
): Promise<string | undefined> {
  if (!isCloudProvider(provider)) return undefined;
  const tokens = await client().getToken(provider);
  if (!tokens) throw new NotConnectedError(provider);
  return tokens.accessToken;
}
