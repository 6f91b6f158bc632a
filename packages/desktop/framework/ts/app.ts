import { z } from 'zod';

import { isInHost } from './bridge';
import { invoke } from './invoke';

/** How this installation was installed: "appimage" when run from an AppImage, "deb" from the Debian package. */
export type BundleType = 'deb' | 'appimage' | 'rpm' | 'app' | 'msi' | 'nsis';

const bundleTypeSchema = z.enum(['deb', 'appimage', 'rpm', 'app', 'msi', 'nsis']);

/** The application's version ("0.1.5"); null outside the host. */
export async function appVersion(): Promise<string | null> {
  if (!isInHost()) return null;
  return z.string().parse(await invoke('plugin:app|version'));
}

/** The installation's bundle type; null outside the host and for a build run from its folder. */
export async function bundleType(): Promise<BundleType | null> {
  if (!isInHost()) return null;
  return bundleTypeSchema.nullable().parse(await invoke('plugin:app|bundle_type'));
}
