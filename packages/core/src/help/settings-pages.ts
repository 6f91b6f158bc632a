// The help centre's pages of the settings dialog: "Legal" and "Licenses".
import { registerSettingsPage } from '../shell/settings/registry';
import { LegalPage } from './LegalPage';
import { LicensesPage } from './LicensesPage';

/** Registers both pages; returns the function that takes them away again. */
export function registerLegalSettingsPages(): () => void {
  const undo = [registerSettingsPage('legal', LegalPage), registerSettingsPage('licenses', LicensesPage)];
  return () => undo.forEach((take) => take());
}
