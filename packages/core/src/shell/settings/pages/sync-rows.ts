import type { SectionValues } from '../../../prefs';
import type { RowSpec } from './row-table';

type Sync = SectionValues<'sync'>;

export const CONNECTION_ROW = 'connection';
export const BACKUP_FOLDER_ROW = 'backup-folder';
export const RELAY_STATUS_ROW = 'relay-status';

const PROVIDER_OPTIONS = [
  { value: 'dropbox', label: 'Dropbox' },
  { value: 'onedrive', label: 'Microsoft OneDrive' },
  { value: 'google-drive', label: 'Google Drive' },
  { value: 'icloud', label: 'iCloud Drive' },
  { value: 'local', label: 'Local folder' },
];

/** Whether a companion app is chosen. */
export const companionActive = (prefs: Sync) => prefs.connectedCloudApp !== 'none';
/** Whether successful backups are copied on to the companion app. */
export const relayActive = (prefs: Sync) => companionActive(prefs) && prefs.cloudRelayMode !== 'off';

export const SYNC_ROWS: readonly RowSpec<Sync>[] = [
  { header: 'Auto-backup' },
  {
    type: 'toggle',
    label: 'Auto-backup',
    key: 'autoBackup',
    description: 'Back up your songs to the provider below on a schedule',
  },
  {
    type: 'select',
    label: 'Backup Frequency',
    key: 'backupFrequency',
    indent: true,
    muted: (p) => !p.autoBackup,
    options: [
      { value: 'realtime', label: 'Real-time' },
      { value: 'on-save', label: 'On every save' },
      { value: 'hourly', label: 'Hourly' },
      { value: 'daily', label: 'Daily' },
      { value: 'weekly', label: 'Weekly' },
      { value: 'manual', label: 'Manual only' },
    ],
  },
  {
    type: 'slider',
    label: 'Retain Versions',
    key: 'backupRetentionCount',
    description: 'Number of historic snapshots to keep per song',
    min: 1,
    max: 100,
    step: 1,
  },
  { header: 'Provider' },
  { type: 'select', label: 'Backup Provider', key: 'backupProvider', options: PROVIDER_OPTIONS },
  { type: 'custom', id: CONNECTION_ROW, label: 'Connection', indent: true },
  { type: 'custom', id: BACKUP_FOLDER_ROW, label: 'Backup Folder' },
  { header: 'Connected Apps' },
  {
    type: 'select',
    label: 'Connected Cloud App',
    key: 'connectedCloudApp',
    description: 'Use a companion app for quick sharing and cross-cloud handoff',
    options: [
      { value: 'none', label: 'None' },
      { value: 'dropbox', label: 'Dropbox' },
      { value: 'onedrive', label: 'Microsoft OneDrive' },
      { value: 'google-drive', label: 'Google Drive' },
      { value: 'icloud', label: 'iCloud Drive' },
    ],
  },
  {
    type: 'select',
    label: 'Cloud Relay',
    key: 'cloudRelayMode',
    description: 'Extended feature: copy successful backups to your connected app',
    muted: (p) => !companionActive(p),
    options: [
      { value: 'off', label: 'Off' },
      { value: 'manual', label: 'Manual relay' },
      { value: 'automatic', label: 'Automatic relay' },
    ],
  },
  { type: 'custom', id: RELAY_STATUS_ROW, label: 'Relay Status' },
  { header: 'What to Sync' },
  { type: 'toggle', label: 'Sync Preferences', key: 'includePreferences' },
  { header: 'Song Export' },
  {
    type: 'toggle',
    label: 'Include Voice Notes',
    key: 'includeVoiceNotes',
    description: 'Bundle recordings into .vrsi song exports',
  },
  {
    type: 'toggle',
    label: 'Include Metadata in Export',
    key: 'exportIncludeMetadata',
    description: 'Include BPM, key, and genre in .vrsi song exports',
  },
];
