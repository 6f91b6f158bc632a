// Preferences: the document and its defaults, migration and normalisation, the store, the page's binding of it
// to the signed-in account, and the React hooks.
export * from './schema';
export { preferencesMigrations, readSchemaVersion, type PreferenceMigration } from './migrations';
export { changedSections, mergeOverDefaults, normalizePreferences, tameAppearance } from './normalize';
export * from './store';
export * from './binding';
export * from './react';
