// What the update store needs of the host's updater: a check, the download-and-install of a found update
// with its progress events, the restart, and the installation's bundle type. The desktop layer supplies it.

export type DownloadEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export interface UpdateHandle {
  version: string;
  body: string | null;
  /** The release manifest as the endpoint gave it, for the extras. */
  rawJson: unknown;
  /** Resolves once the package is verified and installed. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

export interface Updater {
  /** null when there is no newer version. */
  check(timeoutMs: number): Promise<UpdateHandle | null>;
  relaunch(): Promise<void>;
  /** The installation's bundle type ("appimage", "deb"), or null when unknown. */
  bundleType(): Promise<string | null>;
}
