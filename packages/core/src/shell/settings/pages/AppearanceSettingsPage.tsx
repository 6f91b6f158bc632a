import type { SectionValues } from '../../../prefs';
import { APPEARANCE_ROWS } from './appearance-rows';
import { RowTable } from './row-table';
import type { PreferencePageProps } from './page-props';

export function AppearanceSettingsPage({ prefs, patch }: PreferencePageProps<SectionValues<'appearance'>>) {
  return <RowTable rows={APPEARANCE_ROWS} prefs={prefs} patch={patch} />;
}
