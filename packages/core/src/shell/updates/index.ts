// Updates: the page's updater store, its schedule and the manifest's extras.
export {
  UpdaterState,
  startUpdateSchedule,
  downloadPercent,
  CHECK_TIMEOUT_MS,
  UPDATE_FIRST_CHECK_MS,
  UPDATE_CHECK_INTERVAL_MS,
} from './store';
export type { CheckState, InstallState, FoundUpdate, UpdaterSnapshot, UpdaterStateOptions } from './store';
export { readUpdateExtras } from './extras';
export type { UpdateExtras } from './extras';
export type { Updater, UpdateHandle, DownloadEvent } from './updater';
