// Settings to and from a file: the export through the host's save dialog, the import of a chosen file.
import { saveTextFile } from '../../api/bridges';
import { PREFERENCE_SECTIONS, type PreferenceSection, type PreferencesImportResult } from '../../prefs';

export const SETTINGS_FILE_NAME = 'versari-settings.json';
export const SETTINGS_FILE_FILTER = { name: 'JSON', extensions: ['json'] };

/** What the user is told, or null when there is nothing to say (saved, or the save dialog was cancelled). */
export type TransferOutcome = { message: string | null; imported?: boolean };

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function exportSettings(
  json: string,
  save: typeof saveTextFile = saveTextFile,
): Promise<TransferOutcome> {
  try {
    await save({ data: json, suggestedName: SETTINGS_FILE_NAME, filter: SETTINGS_FILE_FILTER });
    return { message: null };
  } catch (error) {
    console.error('Failed to export settings', error);
    return { message: `Export failed: ${errorText(error)}` };
  }
}

/**
 * Far above any settings file (the service keeps at most 512 KiB of preferences; an export indents them), and
 * checked before the file is read, so a huge file chosen by mistake is never loaded whole.
 */
export const MAX_SETTINGS_FILE_BYTES = 4 * 1024 * 1024;
export const SETTINGS_FILE_TOO_LARGE = 'This file is too large to be a settings file.';

export type SettingsFileText = { ok: true; text: string } | { ok: false; message: string };

export async function readSettingsFile(file: Blob): Promise<SettingsFileText> {
  if (file.size > MAX_SETTINGS_FILE_BYTES) return { ok: false, message: SETTINGS_FILE_TOO_LARGE };
  try {
    return { ok: true, text: await file.text() };
  } catch (error) {
    return { ok: false, message: `Import failed: ${errorText(error)}` };
  }
}

/** Hands the text over; the document is untouched unless the import succeeds. */
export function importSettingsText(
  text: string,
  importJson: (text: string) => PreferencesImportResult,
): TransferOutcome {
  const result = importJson(text);
  return result.ok ? { message: null, imported: true } : { message: `Import failed: ${result.error}` };
}

const SECTION_LABELS: Record<PreferenceSection, string> = {
  general: 'General',
  appearance: 'Appearance',
  editor: 'Editor',
  rhyme: 'Rhyme Engine',
  lexiloom: 'Lexiloom',
  metronome: 'Metronome',
  recording: 'Recording & Audio',
  sync: 'Sync & Backup',
  notifications: 'Notifications',
  goals: 'Writing Goals',
  privacy: 'Privacy & Security',
  advanced: 'Advanced',
  ai: 'AI Assist',
  versions: 'Versions',
  skins: 'Skins',
};

const listed = (names: readonly string[]) =>
  names.length <= 1 ? (names[0] ?? '') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;

/**
 * What the user must hear before a file that holds only some sections replaces the document (every other
 * section returns to its defaults, on every device), or null for a file that holds every section, or one the
 * import refuses anyway.
 */
export function partialSettingsWarning(text: string, customSkins: number): string | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const held = PREFERENCE_SECTIONS.filter((section) => Object.hasOwn(parsed, section));
  if (held.length === 0 || held.length === PREFERENCE_SECTIONS.length) return null;
  const skins =
    !held.includes('skins') && customSkins > 0
      ? ` and removes your ${customSkins === 1 ? '1 custom skin' : `${customSkins} custom skins`}`
      : '';
  return (
    `This file holds only ${listed(held.map((section) => SECTION_LABELS[section]))}. ` +
    `Importing it resets every other setting to its default${skins}.`
  );
}
