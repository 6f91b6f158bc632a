// The settings dialog's categories, in display order, and the navigation's search over them.
import { PREFERENCE_SECTIONS, type PreferenceSection } from '../../prefs';

export type SettingsCategoryId =
  | 'general'
  | 'account'
  | 'skins'
  | 'editor'
  | 'rhyme'
  | 'lexiloom'
  | 'metronome'
  | 'recording'
  | 'sync'
  | 'notifications'
  | 'goals'
  | 'privacy'
  | 'shortcuts'
  | 'advanced'
  | 'ai'
  | 'versions'
  | 'updates'
  | 'licenses'
  | 'legal';

export interface SettingsCategory {
  id: SettingsCategoryId;
  label: string;
  icon: string;
  description: string;
}

export const SETTINGS_CATEGORIES: readonly SettingsCategory[] = Object.freeze([
  { id: 'general', label: 'General', icon: '⚙️', description: 'Language, startup, autosave, and text behaviour' },
  { id: 'account', label: 'Account', icon: '👤', description: 'Export your data or delete your account' },
  { id: 'skins', label: 'Skins', icon: '🎨', description: 'Skins, theme, colours, fonts, density, and motion' },
  { id: 'editor', label: 'Editor', icon: '✏️', description: 'Cursor, word wrap, focus mode, and structure labels' },
  { id: 'rhyme', label: 'Rhyme Engine', icon: '🎵', description: 'Dictionary, languages, sensitivity, and display' },
  { id: 'lexiloom', label: 'Lexiloom', icon: '✨', description: 'Slang register and Lexiloom panel settings' },
  { id: 'metronome', label: 'Metronome', icon: '🥁', description: 'Defaults, visual feedback, and controls' },
  { id: 'recording', label: 'Recording & Audio', icon: '🎙️', description: 'Quality, transcription, and playback' },
  { id: 'sync', label: 'Sync & Backup', icon: '☁️', description: 'Auto-backup, providers, conflicts, and export' },
  { id: 'notifications', label: 'Notifications', icon: '🔔', description: 'Alerts, reminders, and milestones' },
  { id: 'goals', label: 'Writing Goals', icon: '🎯', description: 'Daily targets, streaks, and progress' },
  { id: 'privacy', label: 'Privacy & Security', icon: '🔒', description: 'Session timeout and biometric unlock' },
  {
    id: 'shortcuts',
    label: 'Keyboard Shortcuts',
    icon: '⌨️',
    description: 'Keys that work in the editor, dialogs, and panels',
  },
  {
    id: 'advanced',
    label: 'Advanced',
    icon: '🛠️',
    description: 'Debug, performance, feature flags, and developer tools',
  },
  { id: 'ai', label: 'AI Assist', icon: '🤖', description: 'Inline suggestions and lyric generation' },
  { id: 'versions', label: 'Versions', icon: '📋', description: 'Version retention limits and auto-pruning' },
  { id: 'updates', label: 'Updates', icon: '🔄', description: 'Check for and install app updates' },
  { id: 'licenses', label: 'Licenses', icon: '📄', description: 'Third-party data licenses and attributions' },
  { id: 'legal', label: 'Legal', icon: '📜', description: 'Privacy Policy and Terms of Service' },
]);

/** A category that edits the preferences section of its own name; only these can be reset on their own. */
export function sectionOfCategory(id: SettingsCategoryId): PreferenceSection | null {
  return (PREFERENCE_SECTIONS as readonly string[]).includes(id) ? (id as PreferenceSection) : null;
}

/**
 * The categories a search shows: all of them for an empty or blank text; otherwise those whose label or
 * description holds the lower-cased text (not trimmed, so "sync " needs the blank).
 */
export function searchCategories(
  categories: readonly SettingsCategory[],
  search: string,
): readonly SettingsCategory[] {
  if (search.trim() === '') return categories;
  const needle = search.toLowerCase();
  return categories.filter(
    (category) =>
      category.label.toLowerCase().includes(needle) || category.description.toLowerCase().includes(needle),
  );
}
