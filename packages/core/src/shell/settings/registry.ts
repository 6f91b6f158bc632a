// Which page each category shows. The preference pages of this folder are built in; pages built elsewhere (the
// account, recording, sync, skins, updates, licences and legal pages) register here before the dialog renders,
// and a category shows in the navigation only once it has a page.
import { useSyncExternalStore, type ComponentType } from 'react';

import type { PreferenceSection, Preferences } from '../../prefs';
import type { SettingsCategoryId } from './categories';

export type UpdateSection = <S extends PreferenceSection>(
  section: S,
  patch: Partial<Preferences[S]>,
) => void | Promise<void>;

/** What a registered page is handed; each reads the fields it needs. */
export interface SettingsPageProps {
  category: SettingsCategoryId;
  preferences: Preferences;
  accountId: string;
  onUpdateSection: UpdateSection;
  onAccountDeleted(): void;
  onClose(): void;
}

export type SettingsPage = ComponentType<SettingsPageProps>;

type RegisteredPages = Readonly<Partial<Record<SettingsCategoryId, SettingsPage>>>;

// Replaced whole on every change, so that a snapshot never changes under a render.
let registered: RegisteredPages = {};
const listeners = new Set<() => void>();

function changed(next: RegisteredPages) {
  registered = next;
  for (const listener of [...listeners]) listener();
}

/**
 * Shows `page` for `category` (for "skins", above the appearance page). Returns the function that takes it
 * away again.
 */
export function registerSettingsPage(category: SettingsCategoryId, page: SettingsPage): () => void {
  changed({ ...registered, [category]: page });
  return () => {
    if (registered[category] !== page) return;
    const rest = { ...registered };
    delete rest[category];
    changed(rest);
  };
}

export function registeredSettingsPages(): RegisteredPages {
  return registered;
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

/** The registered pages; re-renders the caller when a page is registered or taken away. */
export function useRegisteredSettingsPages(): RegisteredPages {
  return useSyncExternalStore(subscribe, registeredSettingsPages, registeredSettingsPages);
}
