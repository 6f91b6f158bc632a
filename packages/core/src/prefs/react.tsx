import { createContext, useCallback, useContext, useMemo, useSyncExternalStore, type ReactNode } from 'react';

import { getPreferencesBinding, subscribePreferencesBinding, type PreferencesBinding } from './binding';
import type { PreferenceSection, Preferences } from './schema';
import type { PreferencesImportResult } from './store';

export function usePreferencesBinding(): PreferencesBinding {
  return useSyncExternalStore(subscribePreferencesBinding, getPreferencesBinding, getPreferencesBinding);
}

export interface PreferencesStoreValue {
  preferences: Preferences;
  updateSection<S extends PreferenceSection>(section: S, patch: Partial<Preferences[S]>): void;
  patchField<S extends PreferenceSection, K extends keyof Preferences[S]>(
    section: S,
    key: K,
    value: Preferences[S][K],
  ): void;
  replaceAll(document: Preferences): void;
  reset(): void;
  resetSection(section: PreferenceSection): void;
  exportJson(): string;
  importJson(text: string): PreferencesImportResult;
}

/** The current binding's document and operations; every operation acts as a local edit. */
export function usePreferencesStore(): PreferencesStoreValue {
  const { store } = usePreferencesBinding();
  const subscribe = useCallback((onChange: () => void) => store.subscribe(onChange), [store]);
  const preferences = useSyncExternalStore(subscribe, store.getSnapshot, store.getSnapshot);
  return useMemo(
    () => ({
      preferences,
      updateSection: (section, patch) => store.updateSection(section, patch, 'local'),
      patchField: store.patchField,
      replaceAll: (document) => store.replaceAll(document, 'local'),
      reset: store.reset,
      resetSection: store.resetSection,
      exportJson: store.exportJson,
      importJson: store.importJson,
    }),
    [preferences, store],
  );
}

export interface PreferencesContextValue {
  preferences: Preferences;
  updateSection<S extends PreferenceSection>(section: S, patch: Partial<Preferences[S]>): void;
  /** Pushes pending changes to the service now. */
  flushPending(): Promise<void> | void;
}

const PreferencesContext = createContext<PreferencesContextValue | null>(null);

export function PreferencesProvider({
  value,
  children,
}: {
  value: PreferencesContextValue;
  children?: ReactNode;
}) {
  return <PreferencesContext.Provider value={value}>{children}</PreferencesContext.Provider>;
}

export function usePreferences(): PreferencesContextValue {
  const value = useContext(PreferencesContext);
  if (!value) throw new Error('usePreferences must be used within a PreferencesProvider');
  return value;
}
