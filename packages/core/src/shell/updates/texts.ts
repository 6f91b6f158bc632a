// The texts the banner and the Updates page share.
import type { FoundUpdate, UpdaterSnapshot } from './store';
import { downloadPercent } from './store';

export const NO_LONGER_SUPPORTED = 'This version of Versari is no longer supported.';
export const DOWNLOAD_LATEST = 'Download the latest version';
export const INSTALLING = 'Installing — the app will restart automatically…';
export const INSTALLED = 'Update installed — restart Versari to finish.';

export function versionLine(update: FoundUpdate): string {
  return `Version ${update.version} ${update.required ? 'is required' : 'is available'}.`;
}

/** "<lead> — 42%", or "<lead>…" while the length is unknown. */
export function downloadingLine(lead: string, snapshot: UpdaterSnapshot): string {
  const percent = downloadPercent(snapshot);
  return percent === null ? `${lead}…` : `${lead} — ${percent}%`;
}

/** "<lead>: <error>." as one sentence; the updater's own texts mostly end without a full stop. */
export function failureLine(lead: string, error: string | null): string {
  const reason = error?.trim();
  if (!reason) return `${lead}.`;
  return /[.!?…]$/.test(reason) ? `${lead}: ${reason}` : `${lead}: ${reason}.`;
}
