// The settings pages that reach beyond the preferences document: Recording & Audio (the web engine's
// microphones and the host), Sync & Backup (the storage providers) and Account (the service).
import { registerSettingsPage, type SettingsPageProps } from '../registry';
import { AccountSettingsPage } from './AccountSettingsPage';
import { RecordingSettingsPage } from './RecordingSettingsPage';
import { SyncSettingsPage } from './SyncSettingsPage';

function RecordingPage({ preferences, onUpdateSection }: SettingsPageProps) {
  return (
    <RecordingSettingsPage
      prefs={preferences.recording}
      patch={(patch) => void onUpdateSection('recording', patch)}
    />
  );
}

function SyncPage({ preferences, onUpdateSection, accountId }: SettingsPageProps) {
  return (
    <SyncSettingsPage
      prefs={preferences.sync}
      patch={(patch) => void onUpdateSection('sync', patch)}
      accountId={accountId}
    />
  );
}

function AccountPage({ onAccountDeleted, onClose }: SettingsPageProps) {
  return <AccountSettingsPage onAccountDeleted={onAccountDeleted} onClose={onClose} />;
}

/** Registers the three pages; returns the function that takes them away again. */
export function registerDeviceAndAccountSettingsPages(): () => void {
  const undo = [
    registerSettingsPage('recording', RecordingPage),
    registerSettingsPage('sync', SyncPage),
    registerSettingsPage('account', AccountPage),
  ];
  return () => undo.forEach((take) => take());
}
