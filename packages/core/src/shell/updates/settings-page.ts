// The Updates page in the settings dialog.
import { registerSettingsPage } from '../settings/registry';
import { UpdatesPage } from './UpdatesPage';

/** Returns the function that takes the page away again. */
export function registerUpdatesSettingsPage(): () => void {
  return registerSettingsPage('updates', UpdatesPage);
}
