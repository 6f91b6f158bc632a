// The Recording & Audio and Sync & Backup settings pages mounted alone for browser tests, over preferences held
// in memory: the browser's own media devices, and the providers' real pop-up.
import { defaultPreferences, type SectionValues } from '@versari/core/prefs/index.ts';
import { RecordingSettingsPage } from '@versari/core/shell/settings/pages/RecordingSettingsPage.tsx';
import { SyncSettingsPage } from '@versari/core/shell/settings/pages/SyncSettingsPage.tsx';
import '@versari/core/shell/settings/settings.css';
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

const shown: { recording?: SectionValues<'recording'>; sync?: SectionValues<'sync'> } = {};

function Recording() {
  const [prefs, setPrefs] = useState(defaultPreferences().recording);
  useEffect(() => {
    shown.recording = prefs;
  }, [prefs]);
  return <RecordingSettingsPage prefs={prefs} patch={(patch) => setPrefs((p) => ({ ...p, ...patch }))} />;
}

function Sync({ accountId }: { accountId: string }) {
  const [prefs, setPrefs] = useState(defaultPreferences().sync);
  useEffect(() => {
    shown.sync = prefs;
  }, [prefs]);
  return (
    <SyncSettingsPage
      prefs={prefs}
      accountId={accountId}
      patch={(patch) => setPrefs((p) => ({ ...p, ...patch }))}
    />
  );
}

function mount(page: 'recording' | 'sync', accountId = 'acc-settings'): void {
  const container = document.createElement('div');
  container.className = 'harness-settings-page';
  document.body.append(container);
  createRoot(container).render(page === 'recording' ? <Recording /> : <Sync accountId={accountId} />);
}

export const settingsPages = { mount, shown: () => shown };
