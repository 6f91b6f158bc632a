// The page of one category: a built-in preference page, a registered page, or for "skins" the registered skins
// page above the appearance page.
import type { ReactNode } from 'react';

import type { PreferenceSection, Preferences } from '../../prefs';
import { SETTINGS_CATEGORIES, type SettingsCategoryId } from './categories';
import { AdvancedSettingsPage } from './pages/AdvancedSettingsPage';
import { AiSettingsPage } from './pages/AiSettingsPage';
import { AppearanceSettingsPage } from './pages/AppearanceSettingsPage';
import { EditorSettingsPage } from './pages/EditorSettingsPage';
import { GeneralSettingsPage } from './pages/GeneralSettingsPage';
import { GoalsSettingsPage } from './pages/GoalsSettingsPage';
import { KeyboardReferencePage } from './pages/KeyboardReferencePage';
import { LexiloomSettingsPage } from './pages/LexiloomSettingsPage';
import { MetronomeSettingsPage } from './pages/MetronomeSettingsPage';
import { NotificationsSettingsPage } from './pages/NotificationsSettingsPage';
import { PrivacySettingsPage } from './pages/PrivacySettingsPage';
import { RhymeSettingsPage } from './pages/RhymeSettingsPage';
import { VersionsSettingsPage } from './pages/VersionsSettingsPage';
import { useRegisteredSettingsPages, type SettingsPageProps } from './registry';

export type SettingsCategoryContentProps = SettingsPageProps;

type BuiltInPage = (props: SettingsPageProps) => ReactNode;

function sectionPage<S extends PreferenceSection>(
  section: S,
  Page: (props: { prefs: Preferences[S]; patch(patch: Partial<Preferences[S]>): void }) => ReactNode,
): BuiltInPage {
  return function SectionPage({ preferences, onUpdateSection }: SettingsPageProps) {
    return <Page prefs={preferences[section]} patch={(patch) => void onUpdateSection(section, patch)} />;
  };
}

const BUILT_IN: Partial<Record<SettingsCategoryId, BuiltInPage>> = {
  general: sectionPage('general', GeneralSettingsPage),
  editor: function EditorPage({ preferences, onUpdateSection }) {
    return (
      <EditorSettingsPage
        prefs={preferences.editor}
        appearance={preferences.appearance}
        patch={(patch) => void onUpdateSection('editor', patch)}
      />
    );
  },
  rhyme: sectionPage('rhyme', RhymeSettingsPage),
  lexiloom: sectionPage('lexiloom', LexiloomSettingsPage),
  metronome: sectionPage('metronome', MetronomeSettingsPage),
  notifications: sectionPage('notifications', NotificationsSettingsPage),
  goals: sectionPage('goals', GoalsSettingsPage),
  privacy: sectionPage('privacy', PrivacySettingsPage),
  advanced: sectionPage('advanced', AdvancedSettingsPage),
  ai: sectionPage('ai', AiSettingsPage),
  versions: sectionPage('versions', VersionsSettingsPage),
  shortcuts: KeyboardReferencePage,
  skins: sectionPage('appearance', AppearanceSettingsPage),
};

/** The categories that have a page, in display order; the navigation lists only these. */
export function useShownCategories() {
  const registered = useRegisteredSettingsPages();
  return SETTINGS_CATEGORIES.filter(
    (category) => BUILT_IN[category.id] !== undefined || registered[category.id] !== undefined,
  );
}

export function SettingsCategoryContent(props: SettingsPageProps) {
  const registered = useRegisteredSettingsPages();
  const Registered = registered[props.category];
  const BuiltIn = BUILT_IN[props.category];
  if (props.category === 'skins') {
    return (
      <>
        {Registered && (
          <>
            <Registered {...props} />
            <div className="settings-divider" />
          </>
        )}
        {BuiltIn && <BuiltIn {...props} />}
      </>
    );
  }
  if (Registered) return <Registered {...props} />;
  return BuiltIn ? <BuiltIn {...props} /> : null;
}
