// The page's one updater store: the state of the last check and of the install, and whether the service
// called this client too old. Subscribers are told synchronously after each change.

import { downloadKindOf, readUpdateExtras } from './extras';
import type { UpdateHandle, Updater } from './updater';

export const CHECK_TIMEOUT_MS = 30_000;

export type CheckState = 'idle' | 'checking' | 'up-to-date' | 'available' | 'error';
/** "installed": the package is in place but the restart failed; the next start runs the new version. */
export type InstallState = 'idle' | 'downloading' | 'installing' | 'installed' | 'error';

export interface FoundUpdate {
  version: string;
  body: string | null;
  required: boolean;
  manualDownloadUrl: string | null;
  /**
   * Whether this installation can put the package in place itself: one of a bundle type the releases ship. A
   * copy run from its build folder (no bundle type) never can, so a Retry could not help it.
   */
  installable: boolean;
}

export interface UpdaterSnapshot {
  checkState: CheckState;
  checkError: string | null;
  update: FoundUpdate | null;
  installState: InstallState;
  installError: string | null;
  downloadedBytes: number;
  totalBytes: number | null;
  upgradeRequired: boolean;
}

export interface UpdaterStateOptions {
  updater: Updater;
  /** The origins a manual download may point to: the service and the release storage. */
  allowedDownloadOrigins: readonly string[];
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Rounded percentage, or null when the length is unknown (or zero). */
export function downloadPercent(
  snapshot: Pick<UpdaterSnapshot, 'downloadedBytes' | 'totalBytes'>,
): number | null {
  const { downloadedBytes, totalBytes } = snapshot;
  if (typeof totalBytes !== 'number' || totalBytes === 0) return null;
  return Math.round((downloadedBytes / totalBytes) * 100);
}

export class UpdaterState {
  private snapshot: UpdaterSnapshot = {
    checkState: 'idle',
    checkError: null,
    update: null,
    installState: 'idle',
    installError: null,
    downloadedBytes: 0,
    totalBytes: null,
    upgradeRequired: false,
  };
  private readonly listeners = new Set<() => void>();
  private inFlight: Promise<void> | null = null;
  private handle: UpdateHandle | null = null;
  private bundleType: Promise<string | null> | null = null;

  constructor(private readonly options: UpdaterStateOptions) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): UpdaterSnapshot => this.snapshot;

  private set(patch: Partial<UpdaterSnapshot>): void {
    this.snapshot = { ...this.snapshot, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private busyInstalling(): boolean {
    return this.snapshot.installState === 'downloading' || this.snapshot.installState === 'installing';
  }

  private readBundleType(): Promise<string | null> {
    this.bundleType ??= this.options.updater.bundleType().catch(() => null);
    return this.bundleType;
  }

  checkForUpdate(): Promise<void> {
    if (this.busyInstalling()) return Promise.resolve();
    if (this.inFlight) return this.inFlight;
    this.set({ checkState: 'checking', checkError: null });
    this.inFlight = this.runCheck().finally(() => {
      this.inFlight = null;
    });
    return this.inFlight;
  }

  private async runCheck(): Promise<void> {
    try {
      const handle = await this.options.updater.check(CHECK_TIMEOUT_MS);
      if (!handle) {
        this.handle = null;
        this.set({ checkState: 'up-to-date', update: null });
        return;
      }
      const bundleType = await this.readBundleType();
      const extras = readUpdateExtras(handle.rawJson, bundleType, this.options.allowedDownloadOrigins);
      this.handle = handle;
      this.set({
        checkState: 'available',
        update: {
          version: handle.version,
          body: handle.body ?? null,
          required: extras.required || this.snapshot.upgradeRequired,
          manualDownloadUrl: extras.manualDownloadUrl,
          installable: downloadKindOf(bundleType) !== null,
        },
      });
    } catch (error) {
      this.set({ checkState: 'error', checkError: messageOf(error) });
    }
  }

  async installUpdate(): Promise<void> {
    const handle = this.handle;
    if (!handle || this.busyInstalling()) return;
    this.set({ installState: 'downloading', installError: null, downloadedBytes: 0, totalBytes: null });
    try {
      await handle.downloadAndInstall((event) => {
        if (event.event === 'Started') this.set({ totalBytes: event.contentLength ?? null });
        else if (event.event === 'Progress')
          this.set({ downloadedBytes: this.snapshot.downloadedBytes + event.chunkLength });
        else this.set({ installState: 'installing' });
      });
    } catch (error) {
      this.set({ installState: 'error', installError: messageOf(error) });
      return;
    }
    this.set({ installState: 'installing' });
    try {
      await this.options.updater.relaunch();
    } catch {
      // The new version is installed; only the restart is missing, so a Retry would download for nothing.
      this.set({ installState: 'installed' });
    }
  }

  readonly markUpgradeRequired = (): void => {
    if (this.snapshot.upgradeRequired) return;
    const update = this.snapshot.update;
    this.set({ upgradeRequired: true, update: update ? { ...update, required: true } : null });
    void this.checkForUpdate();
  };
}

export const UPDATE_FIRST_CHECK_MS = 10_000;
export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;

/** First check 10 s after the start, then every 6 hours; the returned function stops both timers. */
export function startUpdateSchedule(state: Pick<UpdaterState, 'checkForUpdate'>): () => void {
  let interval: ReturnType<typeof setInterval> | undefined;
  const first = setTimeout(() => {
    void state.checkForUpdate();
    interval = setInterval(() => void state.checkForUpdate(), UPDATE_CHECK_INTERVAL_MS);
  }, UPDATE_FIRST_CHECK_MS);
  return () => {
    clearTimeout(first);
    if (interval !== undefined) clearInterval(interval);
  };
}
