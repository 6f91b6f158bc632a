// The releases folder the update endpoint serves: one folder per version, holding its manifest
// ("manifest.json", in the updater's format, with each package's `url` naming a file beside it) and its packages.
//
//   releases/0.2.0/manifest.json   {"version": "0.2.0", "notes": …, "platforms": {"linux-x86_64":
//                                   {"url": "Versari.AppImage", "signature": "<Base64 of the .minisig>"}}, …}
//   releases/0.2.0/Versari.AppImage

import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';

import { z } from 'zod';

import { compareVersions, isVersion } from '../clientVersion.js';

export const MANIFEST_FILE = 'manifest.json';
/** A package's name in its folder: no path, no hidden file. */
const FILE_NAME = /^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$/;

const packageEntry = z.object({ url: z.string().min(1), signature: z.string().min(1) }).passthrough();
const manifestSchema = z
  .object({
    version: z.string(),
    platforms: z.record(packageEntry).optional(),
    url: z.string().min(1).optional(),
    signature: z.string().min(1).optional(),
  })
  .passthrough();

export interface Release {
  version: string;
  /** The manifest as stored. */
  manifest: Record<string, unknown>;
}

export function isPackageName(name: string): boolean {
  return FILE_NAME.test(name) && name !== MANIFEST_FILE;
}

async function readRelease(dir: string, name: string): Promise<Release | null> {
  if (!isVersion(name)) return null;
  let text: string;
  try {
    text = await readFile(join(dir, name, MANIFEST_FILE), 'utf8');
  } catch {
    return null;
  }
  try {
    const raw: unknown = JSON.parse(text);
    const parsed = manifestSchema.safeParse(raw);
    if (!parsed.success || parsed.data.version !== name) {
      console.error(`[service] releases/${name}/${MANIFEST_FILE} is not a manifest for ${name}; left out.`);
      return null;
    }
    return { version: name, manifest: raw as Record<string, unknown> };
  } catch {
    console.error(`[service] releases/${name}/${MANIFEST_FILE} is not JSON; left out.`);
    return null;
  }
}

/** The newest release above `current`, or null. A missing folder holds no releases. */
export async function newestRelease(dir: string | null, current: string): Promise<Release | null> {
  if (dir === null) return null;
  let names: string[];
  try {
    names = await readdir(dir);
  } catch {
    return null;
  }
  let best: Release | null = null;
  for (const name of names.filter(isVersion).sort(compareVersions).reverse()) {
    if (compareVersions(name, current) <= 0) break;
    best = await readRelease(dir, name);
    if (best) break;
  }
  return best;
}

/** A package URL relative to its folder becomes an address on this service; absolute ones stay. */
export function withPackageAddresses(release: Release, packagesBase: string): Record<string, unknown> {
  const address = (url: unknown) =>
    typeof url === 'string' && isPackageName(url) ? `${packagesBase}/${release.version}/${url}` : url;
  const manifest: Record<string, unknown> = { ...release.manifest };
  if ('url' in manifest) manifest.url = address(manifest.url);
  const platforms = manifest.platforms;
  if (typeof platforms === 'object' && platforms !== null && !Array.isArray(platforms)) {
    manifest.platforms = Object.fromEntries(
      Object.entries(platforms as Record<string, unknown>).map(([key, entry]) => [
        key,
        typeof entry === 'object' && entry !== null
          ? { ...(entry as Record<string, unknown>), url: address((entry as { url?: unknown }).url) }
          : entry,
      ]),
    );
  }
  return manifest;
}

/** The package file's path and size, or null when there is none of that name. */
export async function packageFile(
  dir: string | null,
  version: string,
  name: string,
): Promise<{ path: string; size: number } | null> {
  if (dir === null || !isVersion(version) || !isPackageName(name)) return null;
  const path = join(dir, version, name);
  try {
    const info = await stat(path);
    return info.isFile() ? { path, size: info.size } : null;
  } catch {
    return null;
  }
}
