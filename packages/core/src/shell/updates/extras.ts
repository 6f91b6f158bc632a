// The release manifest's fields for the page: `required` and the manual download address from `downloads`.

import { z } from 'zod';

const downloadEntry = z.object({ kind: z.unknown(), url: z.unknown() }).passthrough();

export interface UpdateExtras {
  required: boolean;
  manualDownloadUrl: string | null;
}

function isAllowed(url: unknown, allowedOrigins: readonly string[]): url is string {
  if (typeof url !== 'string') return false;
  try {
    return allowedOrigins.includes(new URL(url).origin);
  } catch {
    return false;
  }
}

/** The manifest's download kind for each bundle type that has one; "nsis", "rpm" and the rest have none. */
const DOWNLOAD_KINDS: Readonly<Record<string, string>> = {
  msi: 'msi',
  app: 'dmg',
  appimage: 'appimage',
  deb: 'deb',
};

export function downloadKindOf(bundleType: string | null): string | null {
  return bundleType !== null && Object.hasOwn(DOWNLOAD_KINDS, bundleType)
    ? (DOWNLOAD_KINDS[bundleType] ?? null)
    : null;
}

/**
 * Only the first `downloads` entry of this installation's kind counts: a later allowed one is no fallback
 * for a first one on a foreign host.
 */
export function readUpdateExtras(
  raw: unknown,
  bundleType: string | null,
  allowedOrigins: readonly string[],
): UpdateExtras {
  const manifest =
    typeof raw === 'object' && raw !== null && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  const required = manifest.required === true;
  let manualDownloadUrl: string | null = null;
  const kind = downloadKindOf(bundleType);
  if (kind !== null && Array.isArray(manifest.downloads)) {
    const entry = manifest.downloads.find((item) => {
      const parsed = downloadEntry.safeParse(item);
      return parsed.success && parsed.data.kind === kind;
    }) as { url: unknown } | undefined;
    if (entry && isAllowed(entry.url, allowedOrigins)) manualDownloadUrl = entry.url;
  }
  return { required, manualDownloadUrl };
}
