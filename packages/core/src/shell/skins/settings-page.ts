// The Skins page in the settings dialog, above the appearance settings.
import { registerSettingsPage } from '../settings/registry';
import { SkinsPage } from './SkinsPage';

/** Returns the function that takes the page away again. */
export function registerSkinsSettingsPage(): () => void {
  return registerSettingsPage('skins', SkinsPage);
}
