// The places a backup can go. The three cloud drives need an OAuth connection; "local" and "icloud" do not, and
// offer no folder browsing here.

export const STORAGE_PROVIDERS = ['dropbox', 'onedrive', 'google-drive', 'icloud', 'local'] as const;
export type StorageProvider = (typeof STORAGE_PROVIDERS)[number];

export const CLOUD_PROVIDERS = ['dropbox', 'onedrive', 'google-drive'] as const;
export type CloudProvider = (typeof CLOUD_PROVIDERS)[number];

export const STORAGE_PROVIDER_LABELS: Record<StorageProvider, string> = {
  dropbox: 'Dropbox',
  onedrive: 'Microsoft OneDrive',
  'google-drive': 'Google Drive',
  icloud: 'iCloud Drive',
  local: 'Local folder',
};

export function isCloudProvider(provider: string): provider is CloudProvider {
  return (CLOUD_PROVIDERS as readonly string[]).includes(provider);
}
