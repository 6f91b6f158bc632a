// The page's API for the desktop host. Every helper also loads in a plain browser, where `isInHost()` is false,
// the helpers do nothing and `invoke` rejects with "The desktop host is not available".
export { isInHost, type HostBridge } from './bridge';
export { HOST_UNAVAILABLE, invoke, type InvokeArgs } from './invoke';
export { listen, unlisten, type EventHandler, type HostEvent, type UnlistenFn } from './event';
export {
  CLOSE_REQUESTED,
  CloseRequestedEvent,
  currentWindow,
  WINDOW_RESIZED,
  type AppWindow,
  type WindowSize,
} from './window';
export { appVersion, bundleType, type BundleType } from './app';
export { openUrl } from './opener';
export { restart } from './process';
export { setSpellCheckLanguages } from './webview';
export { DRAG_REGION_ATTRIBUTE, installDragRegions, NO_DRAG_ATTRIBUTE } from './drag-region';
export { check as checkForUpdate, type DownloadEvent, type Update } from './updater';
