// Sync & Backup: the backup schedule, the provider with its connection and folder, the companion app, and what
// the song exports carry.
import type { SectionValues } from '../../../prefs';
import {
  STORAGE_PROVIDER_LABELS,
  isCloudProvider,
  useStorageProviderAuth,
  type StorageProvider,
  type StorageProviderAuthDeps,
} from '../../../storage/providers';
import { CloudAuthRow } from '../rows/CloudAuthRow';
import { CloudFolderPicker } from '../rows/CloudFolderPicker';
import { LocalFolderPicker } from '../rows/LocalFolderPicker';
import type { PreferencePageProps } from './page-props';
import { RowTable, type CustomRow } from './row-table';
import { BACKUP_FOLDER_ROW, CONNECTION_ROW, RELAY_STATUS_ROW, SYNC_ROWS, relayActive } from './sync-rows';

type Sync = SectionValues<'sync'>;

export interface SyncSettingsPageProps extends PreferencePageProps<Sync> {
  accountId: string;
  /** Where the providers live and how their pop-up opens; the page configuration's by default. */
  providerAuth?: StorageProviderAuthDeps;
}

const labelOf = (provider: string) =>
  (STORAGE_PROVIDER_LABELS as Record<string, string | undefined>)[provider] ?? provider;

export function SyncSettingsPage({ prefs, patch, accountId, providerAuth }: SyncSettingsPageProps) {
  const auth = useStorageProviderAuth(accountId, providerAuth);
  const provider = prefs.backupProvider as StorageProvider;
  const providerLabel = labelOf(provider);
  const needsConnection = isCloudProvider(provider);
  const status = auth.authStatuses[provider] ?? 'idle';
  const connected = status === 'authenticated' || !needsConnection;

  // A folder of one drive means nothing in another, so a new provider starts without one. A newly chosen drive
  // that is not connected asks for the connection at once.
  const patchSync = (change: Partial<Sync>) => {
    const chosen = change.backupProvider;
    const switched = chosen !== undefined && chosen !== prefs.backupProvider;
    patch(switched ? { ...change, backupLocationPath: '' } : change);
    if (chosen !== undefined && isCloudProvider(chosen) && (auth.authStatuses[chosen] ?? 'idle') === 'idle') {
      void auth.authenticate(chosen);
    }
  };

  const custom: Record<string, CustomRow> = {
    [BACKUP_FOLDER_ROW]:
      provider === 'local'
        ? {
            description: 'Absolute path on this device',
            render: () => (
              <LocalFolderPicker
                value={prefs.backupLocationPath}
                onChange={(backupLocationPath) => patch({ backupLocationPath })}
              />
            ),
          }
        : {
            description: `Browse and select a folder in ${providerLabel}`,
            // One picker per provider: a listing, a path or a late answer of the last one never shows here.
            render: () => (
              <CloudFolderPicker
                key={provider}
                value={prefs.backupLocationPath}
                providerLabel={providerLabel}
                requiresAuth={needsConnection}
                isAuthenticated={connected}
                onAuthenticate={() => void auth.authenticate(provider)}
                onChange={(backupLocationPath) => patch({ backupLocationPath })}
                onListDirectories={(path, id) => auth.listDirectories(provider, path, id)}
                onCreateDirectory={(path, parentId) => auth.createDirectory(provider, path, parentId)}
                onDeleteDirectory={(path, id) => auth.deleteDirectory(provider, path, id)}
              />
            ),
          },
    [RELAY_STATUS_ROW]: {
      render: () => (
        <span className="setting-info-value">
          {relayActive(prefs) ? 'Ready for cross-cloud handoff' : 'Relay inactive'}
        </span>
      ),
    },
  };
  if (needsConnection) {
    custom[CONNECTION_ROW] = {
      description: `Authenticate with ${providerLabel} to enable folder browsing`,
      render: () => (
        <CloudAuthRow
          status={status}
          providerLabel={providerLabel}
          onConnect={() => void auth.authenticate(provider)}
          onDisconnect={() => auth.disconnect(provider)}
          error={auth.authErrors[provider]}
        />
      ),
    };
  }
  return <RowTable rows={SYNC_ROWS} prefs={prefs} patch={patchSync} custom={custom} />;
}
