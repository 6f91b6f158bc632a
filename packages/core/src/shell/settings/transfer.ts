// Settings to and from a file: the export through the host's save dialog, the import of a chosen file.
import { saveTextFile } from '../../api/bridges';
import type { PreferencesImportResult } from '../../prefs';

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

/** Reads the file whole and hands its text over; the document is untouched unless the import succeeds. */
export async function importSettingsFile(
  file: Blob,
  importJson: (text: string) => PreferencesImportResult,
): Promise<TransferOutcome> {
  let text: string;
  try {
    text = await file.text();
  } catch (error) {
    return { message: `Import failed: ${errorText(error)}` };
  }
  const result = importJson(text);
  return result.ok ? { message: null, imported: true } : { message: `Import failed: ${result.error}` };
}
