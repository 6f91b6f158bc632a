import type { StorageProviderSettings } from '../providerSettings';
import { createDropboxAdapter } from './dropbox';
import { createGoogleDriveAdapter } from './googleDrive';
import { createOneDriveAdapter } from './oneDrive';
import type { StorageAdapter } from './storageAdapter';

export * from './folderPath';
export * from './storageAdapter';

export interface AdapterRequest {
  provider: string;
  accessToken: string;
  settings: StorageProviderSettings;
  fetch?: typeof fetch;
}

export function createStorageAdapter({
  provider,
  accessToken,
  settings,
  fetch,
}: AdapterRequest): StorageAdapter {
  const common = (apiBase: string) => ({ accessToken, apiBase, ...(fetch ? { fetch } : {}) });
  switch (provider) {
    case 'dropbox':
      return createDropboxAdapter(common(settings.dropbox.apiBase));
    case 'onedrive':
      return createOneDriveAdapter(common(settings.onedrive.apiBase));
    case 'google-drive':
      return createGoogleDriveAdapter(common(settings['google-drive'].apiBase));
    default:
      throw new Error(`Unsupported storage provider: ${provider}`);
  }
}
