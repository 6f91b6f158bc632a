// Updates: the page's updater store, its schedule and the manifest's extras, the banner and the Updates page.
export {
  UpdaterState,
  startUpdateSchedule as scheduleUpdateChecks,
  downloadPercent,
  CHECK_TIMEOUT_MS,
  UPDATE_FIRST_CHECK_MS,
  UPDATE_CHECK_INTERVAL_MS,
} from './store';
export type { CheckState, InstallState, FoundUpdate, UpdaterSnapshot, UpdaterStateOptions } from './store';
export { readUpdateExtras } from './extras';
export type { UpdateExtras } from './extras';
export type { Updater, UpdateHandle, DownloadEvent } from './updater';
export {
  allowedDownloadOrigins,
  checkForUpdate,
  configureUpdates,
  installUpdate,
  markUpgradeRequired,
  openDownloadPage,
  openManualDownload,
  startUpdateSchedule,
  useUpdaterState,
} from './page-store';
export { UpdateBanner } from './UpdateBanner';
export { UpdatesPage } from './UpdatesPage';
export { registerUpdatesSettingsPage } from './settings-page';
