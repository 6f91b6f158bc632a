// The shared part of the style sheet comes first: every view's block may override it.
import './frame/base.css';

import { QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { queryClient, setHostBridge, trpc, trpcClient } from '@versari/core/api/index.ts';
import { HostBridgeProvider } from '@versari/core/audio/host-bridge.ts';
import { ModelDownloader } from '@versari/core/audio/ModelDownloader.tsx';
import { registerLegalSettingsPages } from '@versari/core/help/settings-pages.ts';
import { registerSkinsSettingsPage } from '@versari/core/shell/skins/settings-page.ts';
import { configureUpdates } from '@versari/core/shell/updates/page-store.ts';
import { registerUpdatesSettingsPage } from '@versari/core/shell/updates/settings-page.ts';
import { registerDeviceAndAccountSettingsPages } from '@versari/core/shell/settings/pages/device-account-pages.tsx';
import { registerModelDownloader } from '@versari/core/shell/settings/pages/model-downloader-slot.ts';
import { invoke, isInHost } from '@versari/framework';

import { AppRoot } from './AppRoot';
import { suppressEngineContextMenu } from './engine-menu';
import { frameworkHostBridge } from './host-bridge';
import { desktopUpdater } from './updater';

// In the host, service requests name the platform the host reports.
if (isInHost()) {
  setHostBridge({ invoke: (command, args) => invoke(command, args) });
  configureUpdates({ updater: desktopUpdater });
}

suppressEngineContextMenu(window);
registerLegalSettingsPages();
registerSkinsSettingsPage();
registerUpdatesSettingsPage();
registerDeviceAndAccountSettingsPages();
registerModelDownloader(ModelDownloader);

const container = document.getElementById('root');
if (!container) {
  throw new Error('The page has no element "root" to mount into.');
}
createRoot(container).render(
  <StrictMode>
    <trpc.Provider client={trpcClient} queryClient={queryClient}>
      <QueryClientProvider client={queryClient}>
        <HostBridgeProvider bridge={frameworkHostBridge}>
          <AppRoot />
        </HostBridgeProvider>
      </QueryClientProvider>
    </trpc.Provider>
  </StrictMode>,
);
